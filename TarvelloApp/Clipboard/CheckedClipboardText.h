#pragma once
// The clipboard's text for "{clipboard}" in a snippet, read the way the clipboard history reads
// a copy: the owner is named first and a copy of an application the policy ignores is not read
// at all; the content is read from that owner and no other (the list of formats first, and no
// text asked of a copy marked private); a reading that met another owner gives nothing. What
// is read and not handed on is wiped before its memory goes.

#include "Platform/ClipboardTextReader.h"

#include <memory>

namespace tarvello {

class ClipboardContentReader;
class ClipboardOwner;

class CheckedClipboardText final : public ClipboardTextReader {
  public:
    // `owner` may be null: the content is then read from whoever owns the clipboard, as the
    // history reads it where owners cannot be named.
    CheckedClipboardText(std::shared_ptr<ClipboardContentReader> reader,
                         std::shared_ptr<ClipboardOwner> owner);

    std::optional<std::string> read(const ClipPolicy& policy, std::chrono::milliseconds limit) override;

  private:
    std::shared_ptr<ClipboardContentReader> reader_;
    std::shared_ptr<ClipboardOwner> owner_;
};

} // namespace tarvello
