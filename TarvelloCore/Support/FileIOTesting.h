#pragma once
// A failure seam for tests of atomic writing: while one of these lives, the final
// rename of writeAtomically fails with the given errno (process-wide).

namespace tarvello::fileio::testing {

class ScopedRenameFailure {
public:
    explicit ScopedRenameFailure(int error);
    ~ScopedRenameFailure();
    ScopedRenameFailure(const ScopedRenameFailure&) = delete;
    ScopedRenameFailure& operator=(const ScopedRenameFailure&) = delete;

private:
    int previous_;
};

} // namespace tarvello::fileio::testing
