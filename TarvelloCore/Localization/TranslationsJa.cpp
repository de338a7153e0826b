// Japanese texts ("ja"). Add entries under the heading of your area, keyed by the
// exact English source text; keep "%@" and "%lld" (or number them: "%1$@").
#include "Localization/Translations.h"

namespace tarvello::l10n::translations {

const Table& japanese() {
    static const Table table = {
        // Shared
        {"Translations are in beta and may contain incorrect wording.",
         "翻訳はベータ版のため、不正確な表現が含まれている場合があります。"},
        {"OK", "OK"},
        {"Cancel", "キャンセル"},
        {"Settings…", "設定…"},
        {"Quit Tarvello", "Tarvelloを終了"},
        // Search and status
        {"Indexing…", "インデックスを作成中…"},
        {"No results", "結果なし"},
        {"Search %@", "%@を検索"},
        {"No match for “%@”", "「%@」に一致する項目はありません"},
        {"Reading documents: %lld of %lld", "書類を読み込み中: %2$lld件中%1$lld件"},
    };
    return table;
}

} // namespace tarvello::l10n::translations
