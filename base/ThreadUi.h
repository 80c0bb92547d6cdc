#pragma once

// The UI thread: the thread that started the process (the one that runs
// main, and the toolkit's event loop in the program). Entry points that only
// the UI thread may call say so with xExigirThreadUi; it needs no toolkit,
// so code with no window (the support session) checks it too.

namespace vantor {

// Called from another thread than the UI thread: logs an error naming
// `onde`; in every build with the tests (SUPORTE_TESTES) the process aborts
// there.
void xExigirThreadUi(const char* onde);

// Whether the caller runs on the UI thread.
bool xlNaThreadUi();

}  // namespace vantor
