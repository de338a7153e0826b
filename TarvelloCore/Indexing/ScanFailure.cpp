/*
 * Turns an error that ended a scan into one localised status line. An exception pointer is
 * rethrown to recover its std::exception, which then goes through the disk-full test first and the
 * word searches after it. Within the disk-full test, typed error codes come before the message
 * text, which is searched only when they do not settle the matter.
 */
#include "Indexing/ScanFailure.h"

#include "Index/IndexError.h"
#include "Localization/Localization.h"
#include "Support/Text.h"

#include <cerrno>
#include <sqlite3.h>
#include <system_error>

namespace tarvello::ScanFailure {
namespace {

bool containsAny(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.find(word) != std::string::npos) return true;
    return false;
}

std::string otherFailure() {
    return l10n::tr("Indexing stopped. Use Check Index in Settings.");
}

} // namespace

bool isDiskFull(const std::exception& error) {
    if (const auto* index = dynamic_cast<const IndexError*>(&error)) {
        // Another result code does not end the test: the message is still searched for "no space"
        // below.
        if (index->primaryCode() == SQLITE_FULL) return true;
    } else if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_code& code = system->code();
        // The value means ENOSPC or EDQUOT only in these two categories; the same number in
        // another category can stand for something else.
        if ((code.category() == std::generic_category() || code.category() == std::system_category()) &&
            (code.value() == ENOSPC || code.value() == EDQUOT))
            return true;
    }
    return text::lower(error.what()).find("no space") != std::string::npos;
}

std::string diskFullLine() {
    return l10n::tr("Indexing paused: the disk is full. Free some space and Tarvello will carry on.");
}

std::string describe(const std::exception& error) {
    const std::string text = text::lower(error.what());
    if (isDiskFull(error)) return diskFullLine();
    if (containsAny(text, {"not a database", "malformed", "corrupt"}))
        return l10n::tr("Indexing stopped: the index is damaged. Use Rebuild Index in Settings.");
    if (containsAny(text, {"locked", "busy"}))
        return l10n::tr("Indexing is waiting: the index is in use by another copy of Tarvello.");
    return otherFailure();
}

std::string describe(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined behaviour, so it gets the general line here.
    if (!error) return otherFailure();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return describe(thrown);
    } catch (...) {
        return otherFailure();
    }
}

} // namespace tarvello::ScanFailure
