#!/usr/bin/env python3
"""Creates the demo Maildir that a new user sees Velotrim work on.

Usage: make-demo-maildir.py TARGET
Refuses to touch TARGET when it already exists, so a real store is never changed.
"""
import base64
import os
import sys
import time

CRLF = "\r\n"


def enc_word(text):
    """An RFC 2047 encoded word for a non-ASCII header text."""
    if all(ord(c) < 128 for c in text):
        return text
    return "=?UTF-8?B?" + base64.b64encode(text.encode("utf-8")).decode("ascii") + "?="


def b64_lines(data):
    raw = base64.b64encode(data).decode("ascii")
    return CRLF.join(raw[i:i + 76] for i in range(0, len(raw), 76))


def tiny_png():
    # A 1x1 red pixel: small, valid, and recognisably an image.
    return base64.b64decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==")


def header(sender, to, subject, date):
    return CRLF.join([
        "From: " + sender,
        "To: " + to,
        "Subject: " + enc_word(subject),
        "Date: " + date,
        "MIME-Version: 1.0",
    ])


def plain_message(sender, to, subject, date, body):
    return (header(sender, to, subject, date) + CRLF +
            "Content-Type: text/plain; charset=utf-8" + CRLF +
            "Content-Transfer-Encoding: 8bit" + CRLF + CRLF + body.replace("\n", CRLF))


def html_message(sender, to, subject, date, text, html, attachments=()):
    alt_b = "demo-alt-" + str(abs(hash(subject)) % 100000)
    alt = (
        "--" + alt_b + CRLF +
        "Content-Type: text/plain; charset=utf-8" + CRLF +
        "Content-Transfer-Encoding: 8bit" + CRLF + CRLF + text.replace("\n", CRLF) + CRLF +
        "--" + alt_b + CRLF +
        "Content-Type: text/html; charset=utf-8" + CRLF +
        "Content-Transfer-Encoding: 8bit" + CRLF + CRLF + html + CRLF +
        "--" + alt_b + "--" + CRLF)
    if not attachments:
        return (header(sender, to, subject, date) + CRLF +
                'Content-Type: multipart/alternative; boundary="' + alt_b + '"' + CRLF + CRLF + alt)
    mix_b = "demo-mix-" + str(abs(hash(subject)) % 100000)
    out = (header(sender, to, subject, date) + CRLF +
           'Content-Type: multipart/mixed; boundary="' + mix_b + '"' + CRLF + CRLF +
           "--" + mix_b + CRLF +
           'Content-Type: multipart/alternative; boundary="' + alt_b + '"' + CRLF + CRLF + alt)
    for name, ctype, data in attachments:
        out += ("--" + mix_b + CRLF +
                'Content-Type: ' + ctype + '; name="' + name + '"' + CRLF +
                "Content-Transfer-Encoding: base64" + CRLF +
                'Content-Disposition: attachment; filename="' + name + '"' + CRLF + CRLF +
                b64_lines(data) + CRLF)
    return out + "--" + mix_b + "--" + CRLF


def text_with_attachments(sender, to, subject, date, body, attachments):
    b = "demo-part-" + str(abs(hash(subject)) % 100000)
    out = (header(sender, to, subject, date) + CRLF +
           'Content-Type: multipart/mixed; boundary="' + b + '"' + CRLF + CRLF +
           "--" + b + CRLF + "Content-Type: text/plain; charset=utf-8" + CRLF +
           "Content-Transfer-Encoding: 8bit" + CRLF + CRLF + body.replace("\n", CRLF) + CRLF)
    for name, ctype, data in attachments:
        out += ("--" + b + CRLF +
                'Content-Type: ' + ctype + '; name="' + name + '"' + CRLF +
                "Content-Transfer-Encoding: base64" + CRLF +
                'Content-Disposition: attachment; filename="' + name + '"' + CRLF + CRLF +
                b64_lines(data) + CRLF)
    return out + "--" + b + "--" + CRLF


def make_folder(path):
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(path, sub), exist_ok=True)


def put(folder, n, text, when, seen=True):
    name = "%d.M%dP%d.demo" % (when, n, os.getpid())
    sub = "cur" if seen else "new"
    if seen:
        name += ":2,S"
    path = os.path.join(folder, sub, name)
    # Written with LF line ends, as delivery agents and mail clients on Linux write Maildir files.
    with open(path, "wb") as f:
        f.write(text.replace(CRLF, "\n").encode("utf-8"))
    os.utime(path, (when, when))


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = sys.argv[1]
    if os.path.exists(root):
        print("%s already exists; nothing changed." % root, file=sys.stderr)
        return 1
    folders = {
        "": root,
        "Sent": os.path.join(root, ".Sent"),
        "Trash": os.path.join(root, ".Trash"),
        "Drafts": os.path.join(root, ".Drafts"),
        "Archief": os.path.join(root, ".Archief"),
        "Archief.2024": os.path.join(root, ".Archief.2024"),
        "Archief.2025": os.path.join(root, ".Archief.2025"),
        "Projecten": os.path.join(root, ".Projecten"),
        "Projecten.Tuin": os.path.join(root, ".Projecten.Tuin"),
    }
    for path in folders.values():
        make_folder(path)

    pdf = b"%PDF-1.4\n% demo\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n" * 40
    csv = "datum;bedrag;omschrijving\n2025-03-01;12,50;café\n2025-03-02;99,00;tuinstoelen\n".encode("utf-8") * 30
    png = tiny_png()
    now = int(time.time())
    day = 86400
    inbox = folders[""]
    n = 0

    def add(folder, text, days_ago, seen=True):
        nonlocal n
        n += 1
        put(folder, n, text, now - days_ago * day - n * 97, seen)

    add(inbox, plain_message("Anna de Vries <anna@example.nl>", "jij@example.nl",
                             "Koffie morgen?", "Mon, 3 Mar 2025 09:12:00 +0100",
                             "Hoi,\n\nZullen we morgen om tien uur koffie drinken?\n\nGroet,\nAnna\n"), 12)
    add(inbox, text_with_attachments("Gemeente Utrecht <info@example.org>", "jij@example.nl",
                                      "Aanslag gemeentelijke belastingen 2025",
                                      "Tue, 4 Mar 2025 10:00:00 +0100",
                                      "Geachte heer/mevrouw,\n\nIn de bijlage vindt u uw aanslag.\n",
                                      [("aanslag-2025.pdf", "application/pdf", pdf)]), 11)
    add(inbox, html_message("Jörg Müller <joerg@example.de>", "jij@example.nl",
                            "Foto's van het café in Zürich", "Wed, 5 Mar 2025 18:30:00 +0100",
                            "Hallo! Hier zijn de foto's.",
                            "<html><body><h2>Groeten uit Zürich</h2><p>Hier zijn de foto's van "
                            "het <b>café</b> waar we waren. Het was een gezellige avond!</p>"
                            "<p>Tot ziens,<br>Jörg</p></body></html>",
                            [("café.png", "image/png", png), ("zürich-plein.png", "image/png", png)]), 10)
    add(inbox, plain_message("Bram Jansen <bram@example.nl>", "jij@example.nl",
                             "Re: Verjaardag zaterdag", "Thu, 6 Mar 2025 08:00:00 +0100",
                             "Ik neem taart mee!\n"), 9)
    add(inbox, html_message("Nieuwsbrief Fietsplezier <nieuws@example.com>", "jij@example.nl",
                            "Voorjaarsactie: 20% korting op fietstassen",
                            "Fri, 7 Mar 2025 07:45:00 +0100", "Bekijk onze aanbiedingen.",
                            "<html><body style='font-family:sans-serif'><h1 style='color:#2b6cb0'>"
                            "Voorjaarsactie</h1><p>Deze week <b>20% korting</b> op alle fietstassen."
                            "</p><ul><li>Waterdicht</li><li>Reflecterend</li><li>Snel te bevestigen"
                            "</li></ul><p><a href='https://example.com/actie'>Naar de actie</a></p>"
                            "<img src='https://example.com/track.png' alt=''></body></html>"), 8)
    add(inbox, text_with_attachments("Boekhouding <admin@example.nl>", "jij@example.nl",
                                     "Kwartaaloverzicht Q1 — uitgaven", "Sat, 8 Mar 2025 12:00:00 +0100",
                                     "Bijgaand het overzicht als CSV en PDF.\n",
                                     [("uitgaven-q1.csv", "text/csv", csv),
                                      ("overzicht-q1.pdf", "application/pdf", pdf)]), 7)
    add(inbox, plain_message("Émilie Laurent <emilie@example.fr>", "jij@example.nl",
                             "Réunion à Paris — ça marche ?", "Sun, 9 Mar 2025 15:20:00 +0100",
                             "Bonjour,\n\nLa réunion de jeudi est confirmée.\n\nÀ bientôt,\nÉmilie\n"), 1)
    add(inbox, html_message("Anna de Vries <anna@example.nl>", "jij@example.nl",
                            "Vakantiefoto's Ardennen ☀", "Mon, 10 Mar 2025 20:05:00 +0100",
                            "Zie de bijlagen.",
                            "<html><body><p>Hoi!</p><p>Hierbij een paar vakantiefoto's uit de "
                            "Ardennen. Wat een mooi weer hadden we.</p><p>Liefs, Anna</p></body></html>",
                            [("ardennen-1.png", "image/png", png), ("ardennen-2.png", "image/png", png),
                             ("route.pdf", "application/pdf", pdf)]), 2, seen=False)
    add(folders["Sent"], plain_message("Jij <jij@example.nl>", "Anna de Vries <anna@example.nl>",
                                       "Re: Koffie morgen?", "Mon, 3 Mar 2025 10:00:00 +0100",
                                       "Prima, tot morgen!\n"), 12)
    add(folders["Sent"], text_with_attachments("Jij <jij@example.nl>", "Bram Jansen <bram@example.nl>",
                                               "Offerte schuur", "Tue, 4 Mar 2025 11:00:00 +0100",
                                               "Hierbij de offerte.\n",
                                               [("offerte.pdf", "application/pdf", pdf)]), 11)
    add(folders["Archief.2024"], text_with_attachments(
        "Verzekeraar <polis@example.nl>", "jij@example.nl", "Polisblad 2024",
        "Mon, 15 Jan 2024 09:00:00 +0100", "Uw polisblad.\n",
        [("polisblad-2024.pdf", "application/pdf", pdf)]), 420)
    add(folders["Archief.2025"], plain_message("Bram Jansen <bram@example.nl>", "jij@example.nl",
                                               "Nieuwjaarsborrel", "Thu, 2 Jan 2025 17:00:00 +0100",
                                               "Gelukkig nieuwjaar!\n"), 70)
    add(folders["Projecten.Tuin"], html_message("Hoveniersbedrijf Groen <info@example.com>",
                                                "jij@example.nl", "Ontwerp voortuin",
                                                "Wed, 26 Feb 2025 14:00:00 +0100", "Ontwerp in bijlage.",
                                                "<html><body><p>Beste klant,</p><p>In de bijlage het "
                                                "ontwerp voor uw voortuin.</p></body></html>",
                                                [("ontwerp-voortuin.png", "image/png", png)]), 15)
    add(folders["Trash"], plain_message("Spam <spam@example.com>", "jij@example.nl",
                                        "U heeft gewonnen!!!", "Sat, 1 Mar 2025 03:00:00 +0100",
                                        "Klik hier.\n"), 14)
    print("Demo Maildir created: %s (%d messages)" % (root, n))
    return 0


if __name__ == "__main__":
    sys.exit(main())
