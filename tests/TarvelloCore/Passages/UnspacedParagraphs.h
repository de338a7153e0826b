#pragma once
// Paragraphs written without spaces, as Chinese and Japanese are: on one line, a single
// run of text many times longer than a passage may be.

#include <cstddef>
#include <string>
#include <vector>

namespace tarvello::testing {

// `characters` characters of Chinese in sentences of 6 to about 40 ideographs, each ended by
// "。"; every fifth is quoted and ends in "。」". The last ends the paragraph.
inline std::string chineseParagraph(std::size_t characters) {
    const std::vector<std::string> ideographs = {
        "我", "们", "今", "天", "在", "学", "校", "里", "习", "中", "文", "老", "师", "说", "这",
        "个", "问", "题", "很", "重", "要", "大", "家", "都", "认", "真", "思", "考", "灯", "塔",
        "守", "望", "者", "记", "录", "了", "三", "月", "的", "九", "场", "风", "暴", "并", "修",
        "好", "港", "口", "船", "只", "随", "潮", "水", "进", "来", "山", "河", "雨", "雪", "云"};
    std::string out;
    std::size_t count = 0;
    for (std::size_t sentence = 0; count < characters; ++sentence) {
        const bool quoted = sentence % 5 == 4;
        std::size_t length = 6 + (sentence * 7) % 31;
        const std::size_t marks = quoted ? 3 : 1;
        if (count + length + marks + 7 > characters) length = characters - count - marks; // the last
        if (quoted) out += "「";
        for (std::size_t k = 0; k < length; ++k)
            out += ideographs[(sentence * 13 + k * 7) % ideographs.size()];
        out += quoted ? "。」" : "。";
        count += length + marks;
    }
    return out;
}

// `characters` characters of Japanese kana and kanji without any punctuation; its voiced
// kana are written as the plain kana and a combining mark, two scalars in one character.
inline std::string japaneseParagraph(std::size_t characters) {
    const std::vector<std::string> pool = {
        "き", "ょ", "う",       "は", "て", "ん", "か\u3099", "い", "の", "て\u3099", "こ", "え",
        "へ", "さ", "ほ\u309A", "に", "ま", "し", "た",       "山", "川", "森",       "空", "海",
        "雨", "そ", "ら",       "を", "み", "あ", "け\u3099", "る", "と", "つ",       "く", "ふ\u3099"};
    std::string out;
    for (std::size_t i = 0; i < characters; ++i)
        out += pool[(i * 7 + i / 13) % pool.size()];
    return out;
}

} // namespace tarvello::testing
