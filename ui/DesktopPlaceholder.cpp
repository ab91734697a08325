// Keeps the desktop library non-empty until its windows land.
namespace {
[[maybe_unused]] constexpr int kDesktopPlaceholder = 0;
}
