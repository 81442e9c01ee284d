#pragma once

// The few C++20 library parts that one of our toolchains lacks, in one place: the web build's
// libc++ keeps coroutines under std::experimental, parses no floating-point numbers with
// from_chars and has no strptime_l. Everywhere else these are the standard library's own.

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <type_traits>

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
#endif

#include <locale.h>

namespace zarnavo::coro {
#if __has_include(<coroutine>)
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
#else
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
#endif
}  // namespace zarnavo::coro

namespace zarnavo::portable {

// std::from_chars for every arithmetic type, in its plain (general) format.
template <class T>
std::from_chars_result FromChars(const char* first, const char* last, T& value)
{
#if !defined(__cpp_lib_to_chars) && defined(_LIBCPP_VERSION)
    if constexpr (std::is_floating_point_v<T>) {
        // strtod reads more than from_chars does: leading blanks, a plus sign and hexadecimal.
        const char* digits = first != last && *first == '-' ? first + 1 : first;
        const bool hex = last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
        if (first == last || *first == ' ' || *first == '\t' || *first == '\n' || *first == '+' || hex) {
            if (hex) {
                value = 0;
                return {digits + 1, std::errc{}};
            }
            return {first, std::errc::invalid_argument};
        }
        const std::string copy(first, last);
        char* end = nullptr;
        errno = 0;
        const long double read = std::strtold(copy.c_str(), &end);
        if (end == copy.c_str()) return {first, std::errc::invalid_argument};
        const char* stop = first + (end - copy.c_str());
        if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
        value = static_cast<T>(read);
        return {stop, std::errc{}};
    } else {
        return std::from_chars(first, last, value);
    }
#else
    return std::from_chars(first, last, value);
#endif
}

// strptime in the given locale.
inline const char* ParseTime(const char* text, const char* format, std::tm* parts, locale_t locale)
{
#if defined(__GLIBC__)
    return strptime_l(text, format, parts, locale);
#else
    const locale_t previous = uselocale(locale);
    const char* end = strptime(text, format, parts);
    uselocale(previous);
    return end;
#endif
}

}  // namespace zarnavo::portable
