#pragma once
// Puts the chosen language in force in the window: the string table's lookup and the
// translator of the templates' texts.

#include "resources/CLanguage.h"

#include <QString>

namespace vt
{

/// The window's side of the language choice (setting "Language": "" automatic, "nl", "en").
class CTranslation
{
public:
    /// The language the setting forces, else the user's locale's.
    static ELanguage Chosen();
    /// The setting's value for a language; `bAutomatic` gives "" whatever the language.
    static QString SettingValue(ELanguage language, bool bAutomatic);

    /// Puts `language` in force: LoadResString answers in it and templates built from now on
    /// take their texts from its catalogue. Widgets built before keep their texts. False when
    /// the catalogue could not be loaded (the texts then stay Dutch).
    static bool Apply(ELanguage language);
};

} // namespace vt
