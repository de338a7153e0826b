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
        // Actions: scripts and Shortcuts
        {"“%@” could not start", "无法启动“%@”"},
        {"“%@” was stopped after %lld seconds", "“%@”在 %lld 秒后被停止"},
        {"“%@” failed (exit code %lld)", "“%@”失败（退出代码 %lld）"},
        {"“%@” finished", "“%@”已完成"},
        {"No output", "无输出"},
        {"AppleScript is not available on this system", "此系统上无法使用 AppleScript"},
    };
    return table;
}

} // namespace tarvello::l10n::translations
