#pragma once
// Dialog templates as data tables: each control with its numeric ID, kind, text, place and style.
// Places and sizes are in dialog units; CTemplateBuilder turns them into widgets.

#include <cstdint>
#include <span>
#include <string_view>

namespace vt
{

/// Kind of a control in a template.
enum class EControlKind
{
    Static,
    PushButton,
    DefPushButton,
    ListBox,
    TreeView,
    ListView,
    Edit,
    CheckBox, // an automatic check box
    GroupBox,
    Icon,        // the text is the icon's resource path
    RadioButton, // an automatic radio button; those of one dialog form one group
};

/// Style bits of a template control (named after what they do, not after any API).
enum EControlStyle : std::uint32_t
{
    kStyleNone = 0,
    kStyleHidden = 1u << 0,
    kStyleDisabled = 1u << 1,
    kStyleBorder = 1u << 2,
    kStyleVScroll = 1u << 3,
    kStyleNotify = 1u << 4,
    kStyleNoIntegralHeight = 1u << 5,
    kStyleMultiSelect = 1u << 6,
    kStyleMultiLine = 1u << 7,
    kStyleCentered = 1u << 8,
    kStyleHasButtons = 1u << 9,
    kStyleHasLines = 1u << 10,
    kStyleLinesAtRoot = 1u << 11,
    kStyleShowSelAlways = 1u << 12,
    kStyleFullRowSelect = 1u << 13,
    kStyleReport = 1u << 14,
    kStyleNoHideSel = 1u << 15,
    kStyleReadOnly = 1u << 16,
    kStyleSort = 1u << 17,     // list box keeps its entries sorted
    kStyleWordWrap = 1u << 18, // static text wraps at its width
};

/// One control of a dialog template; `pszText` is UTF-8 and may be null (no text).
struct ControlTemplate
{
    int nId;
    EControlKind kind;
    const char* pszText;
    int x, y, cx, cy;
    std::uint32_t dwStyle;
};

/// A whole dialog template: caption, size in dialog units, font and controls in template order.
struct DialogTemplate
{
    std::string_view strName; // "102" or "ACTIVITY"
    const char* pszCaption;
    int cx, cy;
    int nFontPoints;
    const char* pszFontFace;
    std::span<const ControlTemplate> controls;
};

/// Id of the main dialog's template.
inline constexpr int IDD_PARCLIP_DIALOG = 102;
/// Ids of the about box and the new-version dialog; the preferences template is "PREFERENCES".
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_UPDATE = 103;

/// The template with the given name ("102", "ACTIVITY"); null when there is none.
const DialogTemplate* FindDialogTemplate(std::string_view strName);
/// Every template, in table order (for checks over all of them).
std::span<const DialogTemplate> AllDialogTemplates();

/// Control ids of the main dialog.
enum EMainControlId : int
{
    IDCANCEL = 2,
    IDC_FOLDERS = 1000,
    IDC_MESSAGES = 1001,
    IDC_BODYTEXT = 1002,
    IDC_ATTACHMENTS = 1003,
    IDC_REMOVE = 1004,
    IDC_SAVE_REMOVE = 1005,
    IDC_LABEL_FOLDERS = 1009,
    IDC_LABEL_MAIL = 1010,
    IDC_LABEL_CONTENT = 1011,
    IDC_LABEL_ATTACHMENTS = 1012,
    IDC_BROWSER = 1013,
    IDC_CENTER_GUIDE = 1017,
    IDC_COLUMN_GUIDE = 1018,
    IDC_HELP = 1019,
    IDC_INFO = 1020,
    IDC_SETTINGS = 1024,
    IDC_IDENTITIES = 1029,
    IDC_LABEL_IDENTITIES = 1030,
    IDC_REMOVE_ALL = 1033,
    IDC_CLEANUP = 1034,
    IDC_ARCHIVE = 1035,
    IDC_ACTIVITY_TEXT = 2390,
};

/// Control ids of the cleanup dialog (template "CLEANUP"; Start is IDOK, Close IDCANCEL).
enum ECleanupControlId : int
{
    IDC_CLEAN_SCOPE_FOLDER = 3000,
    IDC_CLEAN_SCOPE_TREE = 3001,
    IDC_CLEAN_SCOPE_STORE = 3002,
    IDC_CLEAN_EXCLUDE = 3003,
    IDC_CLEAN_BEFORE = 3004,
    IDC_CLEAN_OLDER = 3005,
    IDC_CLEAN_MIN_MESSAGE = 3006,
    IDC_CLEAN_MIN_ATTACHMENT = 3007,
    IDC_CLEAN_TYPES = 3008,
    IDC_CLEAN_EXCLUDE_TYPES = 3009,
    IDC_CLEAN_INLINE = 3010,
    IDC_CLEAN_RULES_NAME = 3011,
    IDC_CLEAN_LOAD = 3012,
    IDC_CLEAN_SAVE = 3013,
    IDC_CLEAN_ERROR = 3014,
    IDC_CLEAN_FOLDERS = 3015,
    IDC_CLEAN_STATUS = 3016,
    IDC_CLEAN_LARGEST = 3017,
};

/// Control ids of the archive dialog (template "ARCHIVE"; Close is IDCANCEL).
enum EArchiveControlId : int
{
    IDC_ARCH_ON = 3200,
    IDC_ARCH_FOLDER = 3201,
    IDC_ARCH_BROWSE = 3202,
    IDC_ARCH_LIST = 3203,
    IDC_ARCH_RESTORE = 3204,
    IDC_ARCH_ATTACHMENTS = 3205,
    IDC_ARCH_OPEN = 3206,
    IDC_ARCH_PRUNE_AGE = 3207,
    IDC_ARCH_PRUNE = 3208,
    IDC_ARCH_STATUS = 3209,
};

/// Control ids of the preferences, new-version and about dialogs.
enum ESupportControlId : int
{
    IDOK = 1,
    IDC_PREF_LISTBOX = 1014,
    IDC_PREF_FONT = 1025,
    IDC_PREF_SELECTID = 1026,
    IDC_PREF_LOGFILE = 1031,
    IDC_PREF_LANG_AUTO = 3150,
    IDC_PREF_LANG_NL = 3151,
    IDC_PREF_LANG_EN = 3152,
    IDC_LINK_MAIL = 1047,
    IDC_LINK_WEB = 1048,
    IDC_DONT_SHOW_AGAIN = 2380,
    IDC_STATIC = -1,
};

/// Control ids of the IMAP accounts in the preferences, the account dialog ("ACCOUNT"), the
/// password dialog ("PASSWORD") and the certificate dialog ("CERTIFICATE"; IDOK trusts).
enum EAccountControlId : int
{
    IDC_PREF_ACCOUNTS = 3100,
    IDC_PREF_ACCOUNT_ADD = 3101,
    IDC_PREF_ACCOUNT_EDIT = 3102,
    IDC_PREF_ACCOUNT_REMOVE = 3103,
    IDC_ACCOUNT_NAME = 3110,
    IDC_ACCOUNT_SERVER = 3111,
    IDC_ACCOUNT_TLS = 3112,
    IDC_ACCOUNT_STARTTLS = 3113,
    IDC_ACCOUNT_PORT = 3114,
    IDC_ACCOUNT_USER = 3115,
    IDC_ACCOUNT_CHECK = 3116,
    IDC_ACCOUNT_RESULT = 3117,
    IDC_PASSWORD_TEXT = 3120,
    IDC_PASSWORD_EDIT = 3121,
    IDC_PASSWORD_REMEMBER = 3122,
    IDC_CERT_TEXT = 3130,
    IDC_CERT_SUBJECT = 3131,
    IDC_CERT_ISSUER = 3132,
    IDC_CERT_NOT_BEFORE = 3133,
    IDC_CERT_NOT_AFTER = 3134,
    IDC_CERT_FINGERPRINT = 3135,
};

} // namespace vt
