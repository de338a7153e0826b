// Simplified Chinese texts ("zh-Hans"). Add entries under the heading of your area,
// keyed by the exact English source text; keep "%@" and "%lld" (or number them: "%1$@").
#include "Localization/Translations.h"

namespace tarvello::l10n::translations {

const Table& simplifiedChinese() {
    static const Table table = {
        // Shared
        {"Translations are in beta and may contain incorrect wording.",
         "翻译目前处于测试阶段，可能包含不准确的措辞。"},
        {"OK", "好"},
        {"Cancel", "取消"},
        {"Settings…", "设置…"},
        {"Quit Tarvello", "退出 Tarvello"},
        // Search and status
        {"Indexing…", "正在索引…"},
        {"No results", "无结果"},
        {"Search %@", "搜索%@"},
        {"No match for “%@”", "没有与“%@”匹配的结果"},
        {"Reading documents: %lld of %lld", "正在读取文稿：%lld/%lld"},
    };
    return table;
}

} // namespace tarvello::l10n::translations
