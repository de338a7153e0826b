// Simplified Chinese texts ("zh-Hans"). Add entries under the heading of your area,
// keyed by the exact English source text; keep "%@" and "%lld" (or number them: "%1$@").
#include "Localization/Translations.h"

namespace tarvello::l10n::translations {

// Supplies the Simplified Chinese wording from one map, made when it is first asked for and kept
// for the rest of the run. Keys and values point into string literals, so neither building the
// table nor reading it copies text. As in Japanese, a single wording covers every count: 1 and 5
// both go before the same 个词.
const Table& simplifiedChinese() {
    // Placeholders stay in the English order throughout, so none carries a number: 3 and 10 in
    // "Reading documents: %lld of %lld" come out as 3/10. A key has to match to the last
    // character, so "Press Return to copy" and "%@ · Return to copy" each need an entry although
    // their wording is close. If a key were listed twice, the map would keep just one of the pairs
    // and give no error.
    static const Table table = {
        // Shared
        {"Translations are in beta and may contain incorrect wording.",
         "翻译目前处于测试阶段，可能包含不准确的措辞。"},
        {"OK", "好"},
        {"Cancel", "取消"},
        {"Settings…", "设置…"},
        {"Quit Tarvello", "退出 Tarvello"},
        // Quick tools
        {"%@ · Return to copy", "%@ · 按回车键复制"},
        {"New UUID", "新 UUID"},
        {"%lld new UUIDs", "%lld 个新 UUID"},
        {"Base64 encoded", "Base64 编码"},
        {"Base64 decoded", "Base64 解码"},
        {"Not valid base64", "不是有效的 Base64"},
        {"Nothing to copy", "没有可复制的内容"},
        {"URL encoded", "URL 编码"},
        {"URL decoded", "URL 解码"},
        {"%@ of the text", "文本的 %@"},
        {"Unix time now", "当前 Unix 时间"},
        {"Unix time to local date", "Unix 时间转本地日期"},
        {"Local date to Unix time", "本地日期转 Unix 时间"},
        {"Uppercase", "大写"},
        {"Lowercase", "小写"},
        {"Title case", "首字母大写"},
        {"URL slug", "URL 别名"},
        {"%lld words", "%lld 个词"},
        {"%lld characters", "%lld 个字符"},
        {"Return to copy the text back", "按回车键将文本复制回去"},
        {"Random %lld-character password, made on this computer", "在此电脑上生成的 %lld 位随机密码"},
        {"Hex #%@ as RGB", "十六进制 #%@ 转 RGB"},
        {"RGB as hex", "RGB 转十六进制"},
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
        // Result rows
        {"Nothing in clipboard history", "剪贴板历史为空"},
        {"Only links in clipboard history", "剪贴板历史中只有链接"},
        {"No links in clipboard history", "剪贴板历史中没有链接"},
        {"Copy something and it appears here", "复制内容后会显示在这里"},
        {"Pinned, %@", "已固定，%@"},
        {"just now", "刚刚"},
        {"Alias %@: %@", "别名 %@：%@"},
        {"Press Return to copy", "按回车键复制"},
        {"Ask %@", "询问%@"},
        {"Snippet: %@", "片段：%@"},
        {"Open Settings: %@", "打开设置：%@"},
        {"Settings", "设置"},
        {"Run %@", "运行%@"},
        {"Script: %@", "脚本：%@"},
        {"Shortcut", "快捷指令"},
    };
    // The table outlives its callers' use of it during the run, so a view obtained through this
    // reference can be stored without copying.
    return table;
}

} // namespace tarvello::l10n::translations
