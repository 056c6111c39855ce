#include <clocale>

namespace {

// The desktop's process runs in the user's locale (QApplication calls
// setlocale(LC_ALL, "") on start), and so does every test program, before
// its first test: `./orcev test` runs the suite again under pt_BR.UTF-8 and
// tr_TR.UTF-8, where a conversion that follows the C library's locale shows.
// Without the environment's locale (none compiled) it stays "C".
[[maybe_unused]] const bool kUserLocale = std::setlocale(LC_ALL, "") != nullptr;

}  // namespace
