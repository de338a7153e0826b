#pragma once
// A folder of a few everyday documents among many technical ones, for measuring which
// file question search puts first. Each everyday document holds the answer to one
// question in a short passage with every word of the question; for each of those words
// some technical documents mention it in passage after passage (the way a disk manual
// speaks of head parking or a poem of a visitor), amid generated prose. The same
// documents on every run and machine. Header only: each benchmark is a program of its own.

#include "SyntheticProse.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tarvello::mixedfolder {

struct Document {
    std::string name; // relative to the folder
    std::string text;
};

struct Question {
    std::string text;
    std::string expected;           // the document that answers it
    std::vector<std::string> words; // the words the technical documents repeat
};

inline const std::vector<Question>& questions() {
    static const std::vector<Question> list = {
        {"what is the parking fee for visitors",
         "everyday/parking-rules.txt",
         {"parking", "fee", "visitors"}},
        {"how do I request a new laptop?", "everyday/laptop-policy.md", {"request", "laptop"}},
        {"when is the dentist appointment", "everyday/dentist.txt", {"dentist", "appointment"}},
        {"what is the wifi password for guests", "everyday/wifi.txt", {"wifi", "password", "guests"}},
        {"how much is the tax refund", "everyday/taxes.txt", {"tax", "refund"}},
        {"when does the office close on fridays", "everyday/office-hours.md", {"office", "close", "fridays"}},
        {"who approves travel expenses", "everyday/expenses.md", {"approves", "travel", "expenses"}},
        {"what is the car insurance policy number",
         "everyday/car.txt",
         {"car", "insurance", "policy", "number"}},
        {"how often should the plants be watered", "everyday/garden.md", {"plants", "watered"}},
        {"where is the spare key", "everyday/house.txt", {"spare", "key"}},
    };
    return list;
}

inline std::vector<Document> everydayDocuments() {
    return {
        {"everyday/parking-rules.txt", "Parking rules for the campus.\n\nWhat is the parking fee for "
                                       "visitors? Visitors pay 3 euros per day at "
                                       "the east gate machine. Staff park free with their badge."},
        {"everyday/laptop-policy.md",
         "# Laptop policy\n\nHow do I request a new laptop? Open a ticket with the service desk and your "
         "manager approves it within two days."},
        {"everyday/dentist.txt",
         "Dentist appointment moved to Tuesday 9:30 with Dr. Okafor, for a cleaning and a check-up."},
        {"everyday/wifi.txt",
         "The office wifi is called Orchard. The wifi password for guests is printed on the card at the "
         "reception."},
        {"everyday/taxes.txt",
         "Tax return 2023 filed on 2 April; a tax refund of 1,250 euros is expected in June."},
        {"everyday/office-hours.md",
         "# Office hours\n\nThe office opens at 8 and we close at 15:00 on Fridays; on other days at 18:00."},
        {"everyday/expenses.md",
         "# Expenses\n\nTravel expenses are approved by the team lead; she approves travel expenses every "
         "Monday."},
        {"everyday/car.txt",
         "Car insurance renewal: the policy number is 88-1234, premium 640 euros per year, insurer Allianz."},
        {"everyday/garden.md",
         "# Garden\n\nThe plants on the balcony should be watered twice a week, the tomatoes daily in July."},
        {"everyday/house.txt",
         "The spare key is with the neighbour at number 12, under the blue flower pot."},
    };
}

// Generated prose of about `words` words with `word` put in after every `every` words.
inline std::string proseRepeating(syntheticprose::Writer& writer, std::size_t words, const std::string& word,
                                  std::size_t every) {
    std::string out;
    for (std::size_t i = 0; i < words; i += every) {
        if (!out.empty()) out += ' ';
        out += writer.text(every);
        out += ' ';
        out += word;
        out += '.';
    }
    return out;
}

// The everyday documents; `repeatingPerWord` technical documents of about 700 words
// (three or four passages) for each repeated word of each question, each passage
// mentioning the word three or four times; and `plain` technical documents of
// generated prose alone.
inline std::vector<Document> documents(std::size_t repeatingPerWord = 4, std::size_t plain = 600) {
    std::vector<Document> out = everydayDocuments();
    // One stream of prose for all, so that no two documents share their text.
    syntheticprose::Writer writer(1);
    for (const Question& question : questions())
        for (const std::string& word : question.words)
            for (std::size_t i = 0; i < repeatingPerWord; ++i)
                out.push_back({"technical/" + word + "-" + std::to_string(i) + ".txt",
                               proseRepeating(writer, 700, word, 55)});
    for (std::size_t i = 0; i < plain; ++i)
        out.push_back({"technical/manual-" + std::to_string(i) + ".txt", writer.text(700)});
    return out;
}

} // namespace tarvello::mixedfolder
