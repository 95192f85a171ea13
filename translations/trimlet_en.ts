<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="nl">
<context>
    <name>DialogTemplates</name>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="18"/>
        <source>&amp;Afsluiten</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="19"/>
        <source>Identiteiten:</source>
        <translation>Identities:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="21"/>
        <source>Mappen:</source>
        <translation>Folders:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="25"/>
        <source>Mail:</source>
        <translation>Mail:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="28"/>
        <source>Inhoud geselecteerde mail:</source>
        <translation>Content of the selected mail:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="33"/>
        <source>&lt;Browser&gt;</source>
        <translation>&lt;Browser&gt;</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="34"/>
        <source>Bijlagen:</source>
        <translation>Attachments:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="37"/>
        <source>Bijlage &amp;opslaan en verwijderen</source>
        <translation>&amp;Save and remove attachment</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="39"/>
        <source>Bijlage &amp;verwijderen</source>
        <translation>&amp;Remove attachment</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="41"/>
        <source>&amp;Info</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="42"/>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="43"/>
        <source>Alle bijlagen verwijderen van &amp;geselecteerde mails</source>
        <translation>Remove all attachments from the selected </translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="46"/>
        <source>In&amp;stellingen</source>
        <translation>Se&amp;ttings</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="49"/>
        <source>Op&amp;ruimen...</source>
        <translation>&amp;Clean up...</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="50"/>
        <source>Archie&amp;f...</source>
        <translation>&amp;Archive...</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="55"/>
        <source>Waar:</source>
        <translation>Where:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="56"/>
        <source>Alleen deze &amp;map</source>
        <translation>Only this &amp;folder</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="58"/>
        <source>Deze map met &amp;submappen</source>
        <translation>This folder and its &amp;subfolders</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="60"/>
        <source>De &amp;hele mailopslag</source>
        <translation>The &amp;whole mail store</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="62"/>
        <source>Mappen overslaan:</source>
        <translation>Skip folders:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="64"/>
        <source>Ontvangen vóór:</source>
        <translation>Received before:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="66"/>
        <source>Of ouder dan:</source>
        <translation>Or older than:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="68"/>
        <source>Mailtjes vanaf:</source>
        <translation>Mails of at least:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="70"/>
        <source>Bijlagen vanaf:</source>
        <translation>Attachments of at least:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="72"/>
        <source>Alleen bijlagen:</source>
        <translation>Only attachments:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="74"/>
        <source>Nooit bijlagen:</source>
        <translation>Never attachments:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="76"/>
        <source>Ook &amp;afbeeldingen in de tekst verwijderen</source>
        <translation>Also remove &amp;images in the text</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="78"/>
        <source>Opgeslagen regels:</source>
        <translation>Saved rules:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="80"/>
        <source>&amp;Laden</source>
        <translation>&amp;Load</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="81"/>
        <source>&amp;Opslaan</source>
        <translation>Sa&amp;ve</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="83"/>
        <source>Wat Start vrijmaakt:</source>
        <translation>What Start frees:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="87"/>
        <source>Grootste bijlagen:</source>
        <translation>Largest attachments:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="90"/>
        <source>S&amp;tart</source>
        <translation>S&amp;tart</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="91"/>
        <source>Sluiten</source>
        <translation>Close</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="95"/>
        <source>Annuleren</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="96"/>
        <source>Text...</source>
        <translation>Text...</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="100"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="102"/>
        <source>Algemeen: </source>
        <translation>General: </translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="103"/>
        <source>Kies &amp;lettertype</source>
        <translation>Choose &amp;font</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="104"/>
        <source>Maak logbestand</source>
        <translation>Write a log file</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="105"/>
        <source>(Alleen aanvinken op verzoek van Brannick support)</source>
        <translation>(Only tick this when Brannick support asks for it)</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="107"/>
        <source>Identiteiten: </source>
        <translation>Identities: </translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="108"/>
        <source>Na opstarten &amp;mappen tonen voor deze identiteit:</source>
        <translation>After start-up show the &amp;folders of this identity:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="114"/>
        <source>IMAP-accounts: </source>
        <translation>IMAP accounts: </translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="117"/>
        <source>&amp;Toevoegen...</source>
        <translation>&amp;Add...</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="119"/>
        <source>&amp;Wijzigen...</source>
        <translation>&amp;Edit...</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="121"/>
        <source>Ve&amp;rwijderen</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="125"/>
        <source>Taal: </source>
        <translation>Language: </translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="126"/>
        <source>&amp;Automatisch (taal van het systeem)</source>
        <translation>A&amp;utomatic (the system&apos;s language)</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="128"/>
        <source>&amp;Nederlands</source>
        <translation>&amp;Nederlands</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="129"/>
        <source>&amp;English</source>
        <translation>&amp;English</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="130"/>
        <source>(Geldt na het opnieuw starten van Velotrim)</source>
        <translation>(Takes effect when Velotrim starts again)</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="136"/>
        <source>&amp;Naam:</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="138"/>
        <source>&amp;Server:</source>
        <translation>&amp;Server:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="140"/>
        <source>Beveiliging:</source>
        <translation>Security:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="141"/>
        <source>&amp;TLS</source>
        <translation>&amp;TLS</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="142"/>
        <source>ST&amp;ARTTLS</source>
        <translation>ST&amp;ARTTLS</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="143"/>
        <source>&amp;Poort:</source>
        <translation>&amp;Port:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="145"/>
        <source>&amp;Gebruikersnaam:</source>
        <translation>&amp;User name:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="147"/>
        <source>&amp;Controleren</source>
        <translation>&amp;Check</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="157"/>
        <source>&amp;Onthouden</source>
        <translation>&amp;Remember</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="165"/>
        <source>Onderwerp:</source>
        <translation>Subject:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="167"/>
        <source>Uitgever:</source>
        <translation>Issuer:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="169"/>
        <source>Geldig vanaf:</source>
        <translation>Valid from:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="171"/>
        <source>Geldig tot:</source>
        <translation>Valid until:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="173"/>
        <source>SHA-256:</source>
        <translation>SHA-256:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="175"/>
        <source>Vertrouw dit certificaat alleen als u zeker weet dat het van uw mailserver is. Velotrim onthoudt het voor dit account en vraagt het opnieuw als het certificaat verandert.</source>
        <translation>Trust this certificate only if you are sure that it comes from your mail server. Velotrim remembers it for this account and asks again when the certificate changes.</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="180"/>
        <source>&amp;Weigeren</source>
        <translation>&amp;Refuse</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="181"/>
        <source>&amp;Vertrouwen</source>
        <translation>&amp;Trust</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="186"/>
        <source>Meer informatie...</source>
        <translation>More information...</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="187"/>
        <source>Een nieuwere versie van
Velotrim
 is beschikbaar op %1 !</source>
        <translation>A newer version of
Velotrim
 is available at %1 !</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="190"/>
        <source>Deze melding niet meer tonen</source>
        <translation>Do not show this message again</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="192"/>
        <source>Afsluiten</source>
        <translation>Close</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="200"/>
        <source>Velotrim</source>
        <translation>Velotrim</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="201"/>
        <source>Versie 1.07</source>
        <translation>Version 1.07</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="202"/>
        <source>© 2009 Brannick</source>
        <translation>© 2009 Brannick</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="203"/>
        <source>Suggesties?</source>
        <translation>Suggestions?</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="204"/>
        <source>Stuur een mailtje!</source>
        <translation>Send us a mail!</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="205"/>
        <source>Voor andere spectaculaire software::</source>
        <translation>For other spectacular software::</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="207"/>
        <source>Surf naar %1</source>
        <translation>Surf to %1</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="212"/>
        <source>Originelen en verwijderde bijlagen eerst be&amp;waren in deze map:</source>
        <translation>Keep originals and removed attachments first in this &amp;folder:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="216"/>
        <source>&amp;Bladeren...</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="217"/>
        <source>Bewaarde mailtjes:</source>
        <translation>Kept messages:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="221"/>
        <source>&amp;Terugzetten</source>
        <translation>&amp;Restore</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="223"/>
        <source>Bijlagen van het gekozen mailtje:</source>
        <translation>Attachments of the chosen message:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="227"/>
        <source>&amp;Openen</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="228"/>
        <source>Bewaard langer dan:</source>
        <translation>Kept longer than:</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="230"/>
        <source>Op&amp;schonen</source>
        <translation>&amp;Prune</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="235"/>
        <source>Velotrim 1.07 - Brannick Software</source>
        <translation>Velotrim 1.07 - Brannick Software</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="238"/>
        <source>Velotrim - Instellingen</source>
        <translation>Velotrim - Settings</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="240"/>
        <source>Velotrim - IMAP-account</source>
        <translation>Velotrim - IMAP account</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="242"/>
        <source>Velotrim - Wachtwoord</source>
        <translation>Velotrim - Password</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="244"/>
        <source>Velotrim - Certificaat</source>
        <translation>Velotrim - Certificate</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="246"/>
        <source>Velotrim - Nieuwe versie beschikbaar</source>
        <translation>Velotrim - New version available</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="248"/>
        <source>Velotrim - Opruimen</source>
        <translation>Velotrim - Clean up</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="250"/>
        <source>Velotrim - Archief</source>
        <translation>Velotrim - Archive</translation>
    </message>
    <message>
        <location filename="../resources/DialogTemplates.cpp" line="251"/>
        <source>Over Velotrim</source>
        <translation>About Velotrim</translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <location filename="../resources/StringTable.cpp" line="16"/>
        <source>&amp;Over Velotrim</source>
        <comment>101</comment>
        <translation>&amp;About Velotrim</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="17"/>
        <source>Bijlage(n) succesvol verwijderd</source>
        <comment>2351</comment>
        <translation>Attachment(s) removed successfully</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="18"/>
        <source>Fout bij opslaan in bestand: 0x%x
</source>
        <comment>2352</comment>
        <translation>Error saving to file: 0x%x
</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="19"/>
        <source>Bijlage succesvol opgeslagen en verwijderd</source>
        <comment>2353</comment>
        <translation>Attachment saved and removed successfully</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="20"/>
        <source>&lt;i&gt;Bijlage opgeslagen als &apos;</source>
        <comment>2360</comment>
        <translation>&lt;i&gt;Attachment saved as &apos;</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="21"/>
        <source>&apos; en verwijderd.&lt;/i&gt;&lt;br&gt;&lt;br&gt;</source>
        <comment>2361</comment>
        <translation>&apos; and removed.&lt;/i&gt;&lt;br&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="22"/>
        <source>&lt;i&gt;Bijlage &apos;</source>
        <comment>2362</comment>
        <translation>&lt;i&gt;Attachment &apos;</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="23"/>
        <source>&apos; verwijderd.&lt;/i&gt;&lt;br&gt;&lt;br&gt;</source>
        <comment>2363</comment>
        <translation>&apos; removed.&lt;/i&gt;&lt;br&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="24"/>
        <source>*** Bijlage opgeslagen als &apos;</source>
        <comment>2364</comment>
        <translation>*** Attachment saved as &apos;</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="25"/>
        <source>&apos; en verwijderd. ***&#xd;
&#xd;
</source>
        <comment>2365</comment>
        <translation>&apos; and removed. ***&#xd;
&#xd;
</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="26"/>
        <source>*** Bijlage &apos;</source>
        <comment>2366</comment>
        <translation>*** Attachment &apos;</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="27"/>
        <source>&apos; verwijderd. ***&#xd;
&#xd;
</source>
        <comment>2367</comment>
        <translation>&apos; removed. ***&#xd;
&#xd;
</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="28"/>
        <source>%d mailtjes verwerkt, %d bijlagen verwijderd</source>
        <comment>2371</comment>
        <translation>%d mails processed, %d attachments removed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="30"/>
        <source>Bezig met verwerken van mailtje %d van %d ...</source>
        <comment>2372</comment>
        <translation>Processing mail %d of %d ...</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="31"/>
        <source>Er zijn %d mailtjes geselecteerd, waarvan %d met bijlagen.
Het verwijderen van de bijlagen maakt %s vrij.

Alle bijlagen van deze mailtjes verwijderen?</source>
        <comment>2373</comment>
        <translation>There are %d mails selected, %d of them with attachments.
Removing the attachments frees %s.

Remove all attachments of these mails?</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="33"/>
        <source>Bezig met tellen van mailtje %d van %d ...</source>
        <comment>2374</comment>
        <translation>Counting mail %d of %d ...</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="35"/>
        <source>bijlage</source>
        <comment>2380</comment>
        <translation>attachment</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="37"/>
        <source>, %s vrijgemaakt.</source>
        <comment>2381</comment>
        <translation>, %s freed.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="38"/>
        <source>alleen afbeeldingen in de tekst</source>
        <comment>2382</comment>
        <translation>only pictures shown in the text</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="40"/>
        <source>

%d bijlagen zijn afbeeldingen in de tekst: die blijven staan, tenzij u hieronder ook die kiest.</source>
        <comment>2383</comment>
        <translation>

%d attachments are pictures shown in the text: they stay, unless you choose them too below.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="42"/>
        <source>Ook afbeeldingen in de tekst verwijderen</source>
        <comment>2384</comment>
        <translation>Also remove pictures shown in the text</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="44"/>
        <source>Er zijn %d mailtjes geselecteerd, waarvan %d met bijlagen.
Het verwijderen van de bijlagen maakt %s vrij in de mailmap; het archief groeit daarbij met %s.

Alle bijlagen van deze mailtjes verwijderen?</source>
        <comment>2385</comment>
        <translation>There are %d mails selected, %d of them with attachments.
Removing the attachments frees %s in the mail folder; the archive grows by %s.

Remove all attachments of these mails?</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="47"/>
        <source>Op uw systeem is versie %d van Internet Explorer geïnstalleerd. Velotrim vereist echter minimaal versie 5.</source>
        <comment>2359</comment>
        <translation>Version %d of Internet Explorer is installed on your system. Velotrim, however, needs at least version 5.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="49"/>
        <source>Bezig met laden van mail database, een ogenblik....</source>
        <comment>2369</comment>
        <translation>Loading the mail database, one moment....</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="50"/>
        <source>Bezig met verwerken van mailtje %d ...</source>
        <comment>2370</comment>
        <translation>Processing mail %d ...</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="53"/>
        <source>Gelukt: Velotrim kan met deze gegevens inloggen.</source>
        <comment>2600</comment>
        <translation>Success: Velotrim can log in with these details.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="54"/>
        <source>Inloggen geweigerd: de gebruikersnaam of het wachtwoord klopt niet.</source>
        <comment>2601</comment>
        <translation>Login refused: the user name or the password is wrong.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="55"/>
        <source>De server is niet bereikbaar. Kijk de servernaam en de poort na, en of de computer verbinding heeft.</source>
        <comment>2602</comment>
        <translation>The server cannot be reached. Check the server name and the port, and whether the computer is connected.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="57"/>
        <source>Het certificaat van de server wordt niet vertrouwd:</source>
        <comment>2603</comment>
        <translation>The server&apos;s certificate is not trusted:</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="58"/>
        <source>De server biedt geen versleuteling aan; Velotrim stuurt het wachtwoord niet onversleuteld. Kies TLS of een andere server.</source>
        <comment>2604</comment>
        <translation>The server offers no encryption; Velotrim does not send the password unencrypted. Choose TLS or another server.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="61"/>
        <source>Vul een servernaam, een poort (1-65535) en een gebruikersnaam in.</source>
        <comment>2605</comment>
        <translation>Enter a server name, a port (1-65535) and a user name.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="62"/>
        <source>Het inloggen is mislukt:</source>
        <comment>2606</comment>
        <translation>Logging in failed:</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="63"/>
        <source>Bezig met verbinden...</source>
        <comment>2607</comment>
        <translation>Connecting...</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="64"/>
        <source>Niet gecontroleerd: er is geen wachtwoord gegeven.</source>
        <comment>2608</comment>
        <translation>Not checked: no password was given.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="65"/>
        <source>de server stuurde geen certificaat.</source>
        <comment>2610</comment>
        <translation>the server sent no certificate.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="66"/>
        <source>het certificaat kan niet worden gelezen.</source>
        <comment>2611</comment>
        <translation>the certificate cannot be read.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="67"/>
        <source>het is uitgegeven door een instantie die deze computer niet kent.</source>
        <comment>2612</comment>
        <translation>it was issued by an authority this computer does not know.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="68"/>
        <source>het is door de server zelf ondertekend.</source>
        <comment>2613</comment>
        <translation>it is signed by the server itself.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="69"/>
        <source>het is verlopen.</source>
        <comment>2614</comment>
        <translation>it has expired.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="70"/>
        <source>het is nog niet geldig.</source>
        <comment>2615</comment>
        <translation>it is not valid yet.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="71"/>
        <source>het is gemaakt voor een andere servernaam.</source>
        <comment>2616</comment>
        <translation>it was made for another server name.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="72"/>
        <source>het kon niet worden gecontroleerd.</source>
        <comment>2617</comment>
        <translation>it could not be checked.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="73"/>
        <source>Het certificaat van %1 wordt niet vertrouwd: %2</source>
        <comment>2618</comment>
        <translation>The certificate of %1 is not trusted: %2</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="74"/>
        <source>Wachtwoord voor %1 op %2:</source>
        <comment>2620</comment>
        <translation>Password for %1 on %2:</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="75"/>
        <source>De server weigerde het wachtwoord. Probeer het opnieuw.</source>
        <comment>2621</comment>
        <translation>The server refused the password. Please try again.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="76"/>
        <source>Vul een naam, een servernaam, een poort (1-65535) en een gebruikersnaam in.</source>
        <comment>2625</comment>
        <translation>Enter a name, a server name, a port (1-65535) and a user name.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="78"/>
        <source>Het account &quot;%1&quot; verwijderen? De mail op de server blijft staan.</source>
        <comment>2626</comment>
        <translation>Remove the account &quot;%1&quot;? The mail on the server stays.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="79"/>
        <source>Er is al een identiteit met de naam &quot;%1&quot;.</source>
        <comment>2627</comment>
        <translation>There already is an identity named &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="83"/>
        <source>De link kan niet worden geopend:</source>
        <comment>2400</comment>
        <translation>The link cannot be opened:</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="84"/>
        <source>Er is geen mailprogramma ingesteld. Kopieer het adres hierboven om het in uw mailprogramma te gebruiken.</source>
        <comment>2401</comment>
        <translation>No mail program is set up. Copy the address above to use it in your mail program.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="86"/>
        <source>Er is geen webbrowser ingesteld, of hij kan niet worden gestart. Kopieer het adres hierboven om het in uw webbrowser te openen.</source>
        <comment>2402</comment>
        <translation>No web browser is set up, or it cannot be started. Copy the address above to open it in your web browser.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="88"/>
        <source>Het systeem heeft onvoldoende geheugen of middelen.</source>
        <comment>2403</comment>
        <translation>The system is out of memory or resources.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="89"/>
        <source>Het opgegeven bestand is niet gevonden.</source>
        <comment>2404</comment>
        <translation>The specified file was not found.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="90"/>
        <source>Het opgegeven pad is niet gevonden.</source>
        <comment>2405</comment>
        <translation>The specified path was not found.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="91"/>
        <source>Het systeem weigert de toegang tot het opgegeven bestand.</source>
        <comment>2406</comment>
        <translation>The system denies access to the specified file.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="92"/>
        <source>Er is onvoldoende geheugen om de bewerking uit te voeren.</source>
        <comment>2407</comment>
        <translation>There is not enough memory to complete the operation.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="93"/>
        <source>Het programmabestand is ongeldig.</source>
        <comment>2408</comment>
        <translation>The program file is invalid.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="94"/>
        <source>Het bestand is in gebruik door een ander programma.</source>
        <comment>2409</comment>
        <translation>The file is in use by another program.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="95"/>
        <source>De koppeling met dit soort bestand of adres is onvolledig of ongeldig.</source>
        <comment>2410</comment>
        <translation>The association for this kind of file or address is incomplete or invalid.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="96"/>
        <source>Het programma reageerde niet op tijd.</source>
        <comment>2411</comment>
        <translation>The program did not respond in time.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="97"/>
        <source>Het doorgeven aan het programma is mislukt.</source>
        <comment>2412</comment>
        <translation>Handing over to the program failed.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="98"/>
        <source>Het programma is nog bezig met andere opdrachten.</source>
        <comment>2413</comment>
        <translation>The program is still busy with other requests.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="99"/>
        <source>Er is geen programma gekoppeld aan dit soort bestand of adres.</source>
        <comment>2414</comment>
        <translation>No program is associated with this kind of file or address.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="100"/>
        <source>Een benodigde programmabibliotheek is niet gevonden.</source>
        <comment>2415</comment>
        <translation>A required program library was not found.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="101"/>
        <source>Onbekende fout (%d).</source>
        <comment>2416</comment>
        <translation>Unknown error (%d).</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="102"/>
        <source>Deze link wordt om veiligheidsredenen niet geopend:</source>
        <comment>2417</comment>
        <translation>For safety this link is not opened:</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="103"/>
        <source>Velotrim geeft alleen webadressen (http en https) en e-mailadressen (mailto, zonder bijlagen) door aan uw webbrowser of mailprogramma.</source>
        <comment>2418</comment>
        <translation>Velotrim hands only web addresses (http and https) and e-mail addresses (mailto, without attachments) to your web browser or mail program.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="105"/>
        <source>Velotrim - Handleiding</source>
        <comment>2420</comment>
        <translation>Velotrim - Manual</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="106"/>
        <source>&amp;Inhoud</source>
        <comment>2421</comment>
        <translation>&amp;Contents</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="107"/>
        <source>&amp;Vorige</source>
        <comment>2422</comment>
        <translation>&amp;Back</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="108"/>
        <source>&amp;Sluiten</source>
        <comment>2423</comment>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="109"/>
        <source>De handleiding kan niet worden getoond: er is geen programma voor CHM-bestanden ingesteld en de handleiding als HTML ontbreekt. Gezocht is naar:</source>
        <comment>2424</comment>
        <translation>The manual cannot be shown: no program for CHM files is set up and the manual as HTML is missing. Looked for:</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="113"/>
        <source>Dit bericht is versleuteld: de inhoud ervan is niet van de bijlagen te scheiden. Er is niets gewijzigd.
</source>
        <comment>2450</comment>
        <translation>This message is encrypted: its content cannot be separated from its attachments. Nothing was changed.
</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="115"/>
        <source>Dit bericht bevat een deel dat een opnieuw opgebouwd bericht niet kan overnemen (bijvoorbeeld een tekst zonder inhoudstype of een ingesloten afbeelding zonder naam). Om het bericht heel te houden is er niets gewijzigd.
</source>
        <comment>2451</comment>
        <translation>This message holds a part that a rebuilt message cannot take over (for example a text without a content type or an embedded image without a name). To keep the message whole, nothing was changed.
</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="118"/>
        <source>Dit bericht is ondertekend. Na het verwijderen van bijlagen klopt de handtekening niet meer.

Toch verwijderen?</source>
        <comment>2452</comment>
        <translation>This message is signed. After removing attachments the signature no longer matches.

Remove anyway?</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="120"/>
        <source>Het opnieuw opgebouwde bericht bevat niet wat het moet bevatten (%s); het bericht is niet gewijzigd.
</source>
        <comment>2453</comment>
        <translation>The rebuilt message does not hold what it should (%s); the message was not changed.
</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="122"/>
        <source>Fout bij het opbouwen van het bericht: 0x%x
</source>
        <comment>2454</comment>
        <translation>Error building the message: 0x%x
</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="123"/>
        <source>kopregel &apos;%s&apos; wijkt af</source>
        <comment>2455</comment>
        <translation>header field &apos;%s&apos; differs</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="124"/>
        <source>kopregel &apos;%s&apos; bevat een los regeleinde of een NUL-teken</source>
        <comment>2456</comment>
        <translation>header field &apos;%s&apos; holds a bare line end or a NUL character</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="125"/>
        <source>de kopregels wijken af</source>
        <comment>2457</comment>
        <translation>the header fields differ</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="126"/>
        <source>de opbouw uit delen wijkt af</source>
        <comment>2458</comment>
        <translation>the structure of parts differs</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="127"/>
        <source>de tekst van het bericht wijkt af</source>
        <comment>2459</comment>
        <translation>the text of the message differs</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="128"/>
        <source>de geschreven tekst is leeg, te groot of onleesbaar</source>
        <comment>2460</comment>
        <translation>the written text is empty, too large or unreadable</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="129"/>
        <source>een bewaarde bijlage ontbreekt of wijkt af</source>
        <comment>2461</comment>
        <translation>a kept attachment is missing or differs</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="130"/>
        <source>geen reden opgegeven</source>
        <comment>2462</comment>
        <translation>no reason given</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="131"/>
        <source>Bewerking in de mailopslag mislukt</source>
        <comment>2463</comment>
        <translation>An operation in the mail store failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="132"/>
        <source>Openen van de mailopslag mislukt</source>
        <comment>2464</comment>
        <translation>Opening the mail store failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="133"/>
        <source>Opsommen van de mappen mislukt</source>
        <comment>2465</comment>
        <translation>Listing the folders failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="134"/>
        <source>Openen van de map mislukt</source>
        <comment>2466</comment>
        <translation>Opening the folder failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="135"/>
        <source>Opsommen van de berichten mislukt</source>
        <comment>2467</comment>
        <translation>Listing the messages failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="136"/>
        <source>Lezen van het bericht mislukt</source>
        <comment>2468</comment>
        <translation>Reading the message failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="137"/>
        <source>Schrijven van het nieuwe bericht mislukt</source>
        <comment>2469</comment>
        <translation>Writing the new message failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="138"/>
        <source>Opslaan van het nieuwe bericht in de map mislukt</source>
        <comment>2470</comment>
        <translation>Storing the new message in the folder failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="139"/>
        <source>Verwijderen van het bericht mislukt</source>
        <comment>2471</comment>
        <translation>Deleting the message failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="140"/>
        <source>Verbinden met de mailserver mislukt</source>
        <comment>2472</comment>
        <translation>Connecting to the mail server failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="141"/>
        <source>Aanmelden bij de mailserver mislukt</source>
        <comment>2473</comment>
        <translation>Logging in to the mail server failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="142"/>
        <source>Opslaan van de bijlage mislukt</source>
        <comment>2474</comment>
        <translation>Saving the attachment failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="143"/>
        <source>Schrijven van het logbestand mislukt</source>
        <comment>2475</comment>
        <translation>Writing the log file failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="144"/>
        <source>map &apos;%s&apos;</source>
        <comment>2476</comment>
        <translation>folder &apos;%s&apos;</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="145"/>
        <source>pad %s</source>
        <comment>2477</comment>
        <translation>path %s</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="146"/>
        <source>geen toestemming (onvoldoende rechten)</source>
        <comment>2478</comment>
        <translation>permission denied (insufficient rights)</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="147"/>
        <source>bestand of map bestaat niet</source>
        <comment>2479</comment>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="148"/>
        <source>een deel van het pad is geen map</source>
        <comment>2480</comment>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="149"/>
        <source>de schijf is vol</source>
        <comment>2481</comment>
        <translation>the disk is full</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="150"/>
        <source>het schijfquotum is op</source>
        <comment>2482</comment>
        <translation>the disk quota is used up</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="151"/>
        <source>het bestandssysteem is alleen-lezen</source>
        <comment>2483</comment>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="152"/>
        <source>lees- of schrijffout van het apparaat</source>
        <comment>2484</comment>
        <translation>read or write error of the device</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="153"/>
        <source>het bestand bestaat al</source>
        <comment>2485</comment>
        <translation>the file already exists</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="154"/>
        <source>te veel symbolische koppelingen</source>
        <comment>2486</comment>
        <translation>too many symbolic links</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="155"/>
        <source>de naam is te lang</source>
        <comment>2487</comment>
        <translation>the name is too long</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="156"/>
        <source>te veel bestanden tegelijk open</source>
        <comment>2488</comment>
        <translation>too many files open at once</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="157"/>
        <source>de map of het bericht bestaat niet (meer)</source>
        <comment>2489</comment>
        <translation>the folder or the message does not exist (any more)</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="158"/>
        <source>de map bestaat niet</source>
        <comment>2490</comment>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="159"/>
        <source>dit is geen Maildir (de mappen cur, new en tmp ontbreken)</source>
        <comment>2491</comment>
        <translation>this is not a Maildir (the folders cur, new and tmp are missing)</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="160"/>
        <source>dit soort mailopslag kan dit programma niet openen</source>
        <comment>2492</comment>
        <translation>this program cannot open this kind of mail store</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="161"/>
        <source>onvoldoende geheugen</source>
        <comment>2493</comment>
        <translation>out of memory</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="162"/>
        <source>de server weigert de aanmelding</source>
        <comment>2494</comment>
        <translation>the server refuses the login</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="163"/>
        <source>de server antwoordt niet op tijd</source>
        <comment>2495</comment>
        <translation>the server does not answer in time</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="164"/>
        <source>de verbinding met de server is verbroken</source>
        <comment>2496</comment>
        <translation>the connection to the server was lost</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="165"/>
        <source>er is geen wachtwoord gegeven</source>
        <comment>2449</comment>
        <translation>no password was given</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="166"/>
        <source>het certificaat van de server wordt niet vertrouwd</source>
        <comment>2499</comment>
        <translation>the server&apos;s certificate is not trusted</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="167"/>
        <source>de server meldt: &apos;%s&apos;</source>
        <comment>2497</comment>
        <translation>the server says: &apos;%s&apos;</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="168"/>
        <source>Het logbestand kan niet worden geschreven; wat gelogd zou worden, gaat verloren.
</source>
        <comment>2498</comment>
        <translation>The log file cannot be written; what would be logged is lost.
</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="171"/>
        <source>Bezig met berekenen ...</source>
        <comment>2500</comment>
        <translation>Computing ...</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="172"/>
        <source>%d mailtjes bekeken; %d overgeslagen.</source>
        <comment>2501</comment>
        <translation>%d mails looked at; %d skipped.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="173"/>
        <source>Map</source>
        <comment>2502</comment>
        <translation>Folder</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="174"/>
        <source>Mailtjes</source>
        <comment>2503</comment>
        <translation>Mails</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="175"/>
        <source>Bijlagen</source>
        <comment>2504</comment>
        <translation>Attachments</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="176"/>
        <source>Vrij te maken</source>
        <comment>2505</comment>
        <translation>Can be freed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="177"/>
        <source>Totaal</source>
        <comment>2506</comment>
        <translation>Total</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="178"/>
        <source>Naam</source>
        <comment>2507</comment>
        <translation>Name</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="179"/>
        <source>Grootte</source>
        <comment>2508</comment>
        <translation>Size</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="180"/>
        <source>Datum</source>
        <comment>2509</comment>
        <translation>Date</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="181"/>
        <source>Afzender</source>
        <comment>2510</comment>
        <translation>Sender</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="182"/>
        <source>Het opruimen verwijdert %d bijlagen uit %d mailtjes en maakt %s vrij.

Nu opruimen?</source>
        <comment>2511</comment>
        <translation>The cleanup removes %d attachments from %d mails and frees %s.

Clean up now?</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="184"/>
        <source>Bezig met opruimen: mailtje %d van %d, %s vrijgemaakt, nog %s ...</source>
        <comment>2512</comment>
        <translation>Cleaning up: mail %d of %d, %s freed, %s to go ...</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="185"/>
        <source>Opruimen klaar: %d mailtjes verwerkt, %d bijlagen verwijderd, %s vrijgemaakt.</source>
        <comment>2513</comment>
        <translation>Cleanup done: %d mails processed, %d attachments removed, %s freed.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="186"/>
        <source>Opruimen afgebroken: %d mailtjes verwerkt, %d bijlagen verwijderd, %s vrijgemaakt.</source>
        <comment>2514</comment>
        <translation>Cleanup stopped: %d mails processed, %d attachments removed, %s freed.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="187"/>
        <source>

Overgeslagen:</source>
        <comment>2515</comment>
        <translation>

Skipped:</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="188"/>
        <source>
%d: %s</source>
        <comment>2516</comment>
        <translation>
%d: %s</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="189"/>
        <source>geen bijlagen</source>
        <comment>2517</comment>
        <translation>no attachments</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="190"/>
        <source>geen bijlage past bij de regels</source>
        <comment>2518</comment>
        <translation>no attachment matches the rules</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="191"/>
        <source>ontvangen na de datum van de regels</source>
        <comment>2519</comment>
        <translation>received after the rules&apos; date</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="192"/>
        <source>kleiner dan de minimale grootte</source>
        <comment>2520</comment>
        <translation>smaller than the minimum size</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="193"/>
        <source>ondertekend</source>
        <comment>2521</comment>
        <translation>signed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="194"/>
        <source>versleuteld</source>
        <comment>2522</comment>
        <translation>encrypted</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="195"/>
        <source>de tekst van het bericht zou verloren gaan</source>
        <comment>2523</comment>
        <translation>the text of the message would be lost</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="196"/>
        <source>het opnieuw opgebouwde bericht klopte niet</source>
        <comment>2524</comment>
        <translation>the rebuilt message was not right</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="197"/>
        <source>%s: &apos;%s&apos; is geen grootte (bytes, of met K, M of G, zoals 512K of 2M).</source>
        <comment>2525</comment>
        <translation>%s: &apos;%s&apos; is not a size (bytes, or with K, M or G, such as 512K or 2M).</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="198"/>
        <source>%s: &apos;%s&apos; is geen datum (jjjj-mm-dd).</source>
        <comment>2526</comment>
        <translation>%s: &apos;%s&apos; is not a date (yyyy-mm-dd).</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="199"/>
        <source>%s: &apos;%s&apos; is geen leeftijd (dagen d, weken w, maanden m, jaren y, zoals 90d).</source>
        <comment>2527</comment>
        <translation>%s: &apos;%s&apos; is not an age (days d, weeks w, months m, years y, such as 90d).</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="200"/>
        <source>&apos;%s&apos; is geen naam voor regels (letters, cijfers, - _ .).</source>
        <comment>2528</comment>
        <translation>&apos;%s&apos; is not a name for rules (letters, digits, - _ .).</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="201"/>
        <source>Regels &apos;%s&apos; opgeslagen.</source>
        <comment>2529</comment>
        <translation>Rules &apos;%s&apos; saved.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="202"/>
        <source>De regels kunnen niet worden opgeslagen of geladen: %s</source>
        <comment>2530</comment>
        <translation>The rules cannot be saved or loaded: %s</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="203"/>
        <source>Het voorbeeld kan niet worden berekend (0x%x).</source>
        <comment>2531</comment>
        <translation>The preview cannot be computed (0x%x).</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="204"/>
        <source>berekenen</source>
        <comment>2532</comment>
        <translation>computing</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="205"/>
        <source>Mailtjes vanaf</source>
        <comment>2533</comment>
        <translation>Mails of at least</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="206"/>
        <source>Bijlagen vanaf</source>
        <comment>2534</comment>
        <translation>Attachments of at least</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="207"/>
        <source>Ontvangen vóór</source>
        <comment>2535</comment>
        <translation>Received before</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="208"/>
        <source>Ouder dan</source>
        <comment>2536</comment>
        <translation>Older than</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="209"/>
        <source>kleiner dan de grootte van de regels</source>
        <comment>2537</comment>
        <translation>smaller than the rules&apos; size</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="210"/>
        <source>%d min</source>
        <comment>2538</comment>
        <translation>%d min</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="211"/>
        <source>%d s</source>
        <comment>2539</comment>
        <translation>%d s</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="213"/>
        <source>Map, Map/Sub</source>
        <comment>2540</comment>
        <translation>Folder, Folder/Sub</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="214"/>
        <source>jjjj-mm-dd</source>
        <comment>2541</comment>
        <translation>yyyy-mm-dd</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="215"/>
        <source>90d, 6m, 2j</source>
        <comment>2542</comment>
        <translation>90d, 6m, 2y</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="216"/>
        <source>512K, 1M</source>
        <comment>2543</comment>
        <translation>512K, 1M</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="217"/>
        <source>100K</source>
        <comment>2544</comment>
        <translation>100K</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="218"/>
        <source>image/*, *.pdf</source>
        <comment>2545</comment>
        <translation>image/*, *.pdf</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="219"/>
        <source>*.ics</source>
        <comment>2546</comment>
        <translation>*.ics</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="220"/>
        <source>naam</source>
        <comment>2547</comment>
        <translation>name</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="222"/>
        <source>Fout bij bewaren in het archief: 0x%x
Het mailtje is niet veranderd.</source>
        <comment>2650</comment>
        <translation>Error keeping the message in the archive: 0x%x
The message was not changed.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="223"/>
        <source>Bewaard</source>
        <comment>2651</comment>
        <translation>Kept</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="224"/>
        <source>Map</source>
        <comment>2652</comment>
        <translation>Folder</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="225"/>
        <source>Onderwerp</source>
        <comment>2653</comment>
        <translation>Subject</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="226"/>
        <source>Bijlagen</source>
        <comment>2654</comment>
        <translation>Attachments</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="227"/>
        <source>Grootte</source>
        <comment>2655</comment>
        <translation>Size</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="228"/>
        <source>Status</source>
        <comment>2656</comment>
        <translation>State</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="229"/>
        <source>bewaard</source>
        <comment>2657</comment>
        <translation>kept</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="230"/>
        <source>teruggezet</source>
        <comment>2658</comment>
        <translation>restored</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="231"/>
        <source>opgeschoond</source>
        <comment>2659</comment>
        <translation>pruned</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="232"/>
        <source>%d mailtjes bewaard, %d teruggezet, %d opgeschoond</source>
        <comment>2660</comment>
        <translation>%d messages kept, %d restored, %d pruned</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="233"/>
        <source>%d van %d mailtjes teruggezet.</source>
        <comment>2661</comment>
        <translation>%d of %d messages restored.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="234"/>
        <source>Terugzetten van &apos;%s&apos; mislukt: %s</source>
        <comment>2662</comment>
        <translation>Restoring &apos;%s&apos; failed: %s</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="235"/>
        <source>Het mailtje stond niet meer in de map; het origineel is er weer aan toegevoegd.</source>
        <comment>2663</comment>
        <translation>The message was no longer in the folder; the original was added to it again.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="236"/>
        <source>Dit mailtje komt uit een andere mailopslag (%s).</source>
        <comment>2664</comment>
        <translation>This message comes from another mail store (%s).</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="237"/>
        <source>%d bewaarde mailtjes die langer dan %s bewaard zijn uit het archief verwijderen? Ze kunnen daarna niet meer worden teruggezet.</source>
        <comment>2665</comment>
        <translation>Remove %d messages kept longer than %s from the archive? They cannot be restored afterwards.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="239"/>
        <source>%d mailtjes uit het archief verwijderd.</source>
        <comment>2666</comment>
        <translation>%d messages removed from the archive.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="240"/>
        <source>Geef een leeftijd zoals 90d, 6m of 2j.</source>
        <comment>2667</comment>
        <translation>Give an age such as 90d, 6m or 2y.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="241"/>
        <source>Er is niets dat zo lang bewaard is.</source>
        <comment>2668</comment>
        <translation>Nothing has been kept that long.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="242"/>
        <source>De map van het archief kon niet worden opgeslagen (0x%x).</source>
        <comment>2669</comment>
        <translation>The archive folder could not be saved (0x%x).</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="243"/>
        <source>Map voor het archief</source>
        <comment>2670</comment>
        <translation>Folder for the archive</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="244"/>
        <source>Het archief kon niet worden gelezen: %s</source>
        <comment>2671</comment>
        <translation>The archive could not be read: %s</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="245"/>
        <source>Maken van de archiefmap mislukt</source>
        <comment>2672</comment>
        <translation>Making the archive folder failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="246"/>
        <source>Bewaren in het archief mislukt</source>
        <comment>2673</comment>
        <translation>Keeping the message in the archive failed</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="247"/>
        <source>Nog geen mail geopend: voeg een account toe via Instellingen, of kies een Maildir of mbox-map</source>
        <comment>2674</comment>
        <translation>No mail open yet: add an account in Settings, or choose a Maildir or mbox folder</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="249"/>
        <source>De mailopslag ontbreekt: %s
Is de schijf aangesloten? Kies dan de identiteit opnieuw. Of voeg een account toe via Instellingen, of kies een andere map.</source>
        <comment>2675</comment>
        <translation>The mail store is missing: %s
Is the disk connected? Then choose the identity again. Or add an account in Settings, or choose another folder.</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="251"/>
        <source>Instellingen...</source>
        <comment>2676</comment>
        <translation>Settings...</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="252"/>
        <source>Map kiezen...</source>
        <comment>2677</comment>
        <translation>Choose folder...</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="253"/>
        <source>Laden afgebroken - F5 om opnieuw te laden</source>
        <comment>2678</comment>
        <translation>Loading cancelled - F5 to load again</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="254"/>
        <source>Kies de map met uw mail</source>
        <comment>2679</comment>
        <translation>Choose the folder that holds your mail</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="255"/>
        <source>Bezig met laden van de map, een ogenblik....</source>
        <comment>2680</comment>
        <translation>Loading the folder, one moment....</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="256"/>
        <source>De mailserver %s is niet bereikbaar: %s.

Opnieuw proberen?</source>
        <comment>2681</comment>
        <translation>The mail server %s cannot be reached: %s.

Try again?</translation>
    </message>
    <message>
        <location filename="../resources/StringTable.cpp" line="257"/>
        <source>Bezig met wachten op de mailserver...</source>
        <comment>2682</comment>
        <translation>Waiting for the mail server...</translation>
    </message>
    <message>
        <source>Kies de map met je mail</source>
        <comment>2679</comment>
        <translation type="obsolete">Choose the folder that holds your mail</translation>
    </message>
    <message>
        <source>90d, 6m, 2y</source>
        <comment>2542</comment>
        <translation type="obsolete">90d, 6m, 2y</translation>
    </message>
    <message>
        <source>Geef een leeftijd zoals 90d, 6m of 2y.</source>
        <comment>2667</comment>
        <translation type="obsolete">Give an age such as 90d, 6m or 2y.</translation>
    </message>
</context>
</TS>
