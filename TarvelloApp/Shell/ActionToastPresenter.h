/*
 * Forwards outcomes to a shared ActionToast, translating the presenter's kind of detail into the
 * toast's own.
 */
#pragma once
// The action toast as the place where outcomes are shown.

#include "Panel/ActionToast.h"
#include "Shell/ToastPresenter.h"

#include <memory>

namespace tarvello {

class ActionToastPresenter final : public ToastPresenter {
public:
    // The toast must not be null, as show() dereferences it untested.
    explicit ActionToastPresenter(std::shared_ptr<ActionToast> toast) : toast_(std::move(toast)) {}
    using ToastPresenter::show;
    void show(const std::string& title, const std::string& detail, bool failed,
              Detail kind = Detail::output) override {
        // Kinds other than a sentence are shown as output.
        toast_->show(title, detail, failed,
                     kind == Detail::sentence ? ActionToast::Detail::sentence : ActionToast::Detail::output);
    }

private:
    std::shared_ptr<ActionToast> toast_;
};

} // namespace tarvello
