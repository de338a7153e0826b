// Japanese texts ("ja"). Add entries under the heading of your area, keyed by the
// exact English source text; keep "%@" and "%lld" (or number them: "%1$@").
#include "Localization/Translations.h"

namespace tarvello::l10n::translations {

// Holds the Japanese wording in a map that is filled on the first call and never changed
// afterwards, so later calls cost only the return of a reference. A lookup compares the complete
// English text, and the result is a view of a literal that needs no copy. One wording serves every
// count, which is why no value has a plural block.
const Table& japanese() {
    // Japanese names the total before the part, so "Reading documents: %lld of %lld" numbers its
    // placeholders: with 3 and 10 the text reads 10件中3件, argument 2 first and argument 1 second.
    // Without the numbers the two values would change places. The other texts with two
    // placeholders keep the English order and need none. A single placeholder may move freely, as
    // in "Search %@", where it goes to the front.
    static const Table table = {
        // Shared
        {"Translations are in beta and may contain incorrect wording.",
         "翻訳はベータ版のため、不正確な表現が含まれている場合があります。"},
        {"OK", "OK"},
        {"Cancel", "キャンセル"},
        {"Settings…", "設定…"},
        {"Quit Tarvello", "Tarvelloを終了"},
        // Quick tools
        {"%@ · Return to copy", "%@ · Returnでコピー"},
        {"New UUID", "新しいUUID"},
        {"%lld new UUIDs", "新しいUUID %lld個"},
        {"Base64 encoded", "Base64エンコード"},
        {"Base64 decoded", "Base64デコード"},
        {"Not valid base64", "有効なBase64ではありません"},
        {"Nothing to copy", "コピーする内容はありません"},
        {"URL encoded", "URLエンコード"},
        {"URL decoded", "URLデコード"},
        {"%@ of the text", "テキストの%@"},
        {"Unix time now", "現在のUnix時間"},
        {"Unix time to local date", "Unix時間をローカル日時に変換"},
        {"Local date to Unix time", "ローカル日時をUnix時間に変換"},
        {"Uppercase", "大文字"},
        {"Lowercase", "小文字"},
        {"Title case", "単語の先頭を大文字"},
        {"URL slug", "URLスラッグ"},
        {"%lld words", "%lld語"},
        {"%lld characters", "%lld文字"},
        {"Return to copy the text back", "Returnでテキストをコピーし直す"},
        {"Random %lld-character password, made on this computer",
         "このコンピュータで作成した%lld文字のランダムなパスワード"},
        {"Hex #%@ as RGB", "16進数 #%@ をRGBに変換"},
        {"RGB as hex", "RGBを16進数に変換"},
        // Search and status
        {"Indexing…", "インデックスを作成中…"},
        {"No results", "結果なし"},
        {"Search %@", "%@を検索"},
        {"No match for “%@”", "「%@」に一致する項目はありません"},
        {"Reading documents: %lld of %lld", "書類を読み込み中: %2$lld件中%1$lld件"},
        // Actions: scripts and Shortcuts
        {"“%@” could not start", "「%@」を開始できませんでした"},
        {"“%@” was stopped after %lld seconds", "「%@」は%lld秒後に停止されました"},
        {"“%@” failed (exit code %lld)", "「%@」が失敗しました（終了コード %lld）"},
        {"“%@” finished", "「%@」が完了しました"},
        {"No output", "出力なし"},
        {"AppleScript is not available on this system", "このシステムではAppleScriptを使用できません"},
        // Result rows
        {"Nothing in clipboard history", "クリップボード履歴は空です"},
        {"Only links in clipboard history", "クリップボード履歴にはリンクしかありません"},
        {"No links in clipboard history", "クリップボード履歴にリンクはありません"},
        {"Copy something and it appears here", "何かをコピーするとここに表示されます"},
        {"Pinned, %@", "ピン留め、%@"},
        {"just now", "たった今"},
        {"Alias %@: %@", "エイリアス %@: %@"},
        {"Press Return to copy", "Returnでコピー"},
        {"Ask %@", "%@に質問"},
        {"Snippet: %@", "スニペット: %@"},
        {"Open Settings: %@", "設定を開く: %@"},
        {"Settings", "設定"},
        {"Run %@", "%@を実行"},
        {"Script: %@", "スクリプト: %@"},
        {"Shortcut", "ショートカット"},
    };
    // Returned by reference, so no call copies the map; it is const, and callers can only look
    // texts up.
    return table;
}

} // namespace tarvello::l10n::translations
