// Every text the two programs print, defined once: the programs print them,
// the tests expect them, and tests/man.sh holds the manual pages' and the
// README's lists of messages to them.
#pragma once

#include <cstdio>

// A text: its printf format, without the tool name and ": " that start every
// message, and the form the manual pages and the README list it in.
struct text {
    const char *format;
    const char *shown;
};

namespace texts
{
// Opening, and the output that is the input.
inline constexpr text unable_to_read = {"unable to open \"%s\" for reading: %s",
                                        "unable to open \"FILE\" for reading: REASON"};
inline constexpr text unable_to_write = {"unable to open \"%s\" for writing: %s",
                                         "unable to open \"FILE\" for writing: REASON"};
inline constexpr text unable_to_empty = {"unable to empty \"%s\": %s",
                                         "unable to empty \"FILE\": REASON"};
inline constexpr text output_is_input = {"\"%s\" is the input file", "\"FILE\" is the input file"};
inline constexpr text stdout_is_input = {"standard output is the input file",
                                         "standard output is the input file"};
// Reading and writing: the file ("\"FILE\"") or the stream.
inline constexpr text read_error = {"error reading %s: %s", "error reading NAME: REASON"};
inline constexpr text write_error = {"error writing %s: %s", "error writing NAME: REASON"};
// The command line.
inline constexpr text unexpected_argument = {"unexpected argument \"%s\": name the input with -i",
                                             "unexpected argument \"ARG\": name the input with -i"};
inline constexpr text unknown_option = {"unknown option %s", "unknown option OPTION"};
inline constexpr text needs_file_name = {"option -%c needs a file name",
                                         "option -X needs a file name"};
inline constexpr text needs_label = {"option -w needs a label", "option -w needs a label"};
inline constexpr text try_help = {"Try '%s --help'.", "Try 'PROGRAM --help'."};
inline constexpr text control_character = {"the label holds a control character",
                                           "the label holds a control character"};
inline constexpr text out_of_memory = {"out of memory", "out of memory"};
// The last line of every failed run.
inline constexpr text lossage = {"lossage: error=%d errno=%d", "lossage: error=CODE errno=ERRNO"};
// decode64's reason line, before the lossage line: the input's name (or
// "-"), the line the fault was found at, and one of the reasons below.
inline constexpr text reason_line = {"%s:%ld: %s", "NAME:LINE: REASON"};
} // namespace texts

// Why decode64 found the text wrong.
namespace reasons
{
inline constexpr text not_base64 = {"character '%c' at column %ld is not Base64",
                                    "character 'C' at column N is not Base64"};
inline constexpr text byte_not_base64 = {"byte 0x%02x at column %ld is not Base64",
                                         "byte 0xHH at column N is not Base64"};
inline constexpr text cut_short = {"the block \"%s\" begun at line %ld has no END line",
                                   "the block \"LABEL\" begun at line N has no END line"};
inline constexpr text begin_in_block = {"BEGIN inside the block \"%s\" begun at line %ld",
                                        "BEGIN inside the block \"LABEL\" begun at line N"};
inline constexpr text end_without_begin = {"END with no BEGIN before it",
                                           "END with no BEGIN before it"};
inline constexpr text no_signature = {"the signed message begun at line %ld has no signature",
                                      "the signed message begun at line N has no signature"};
inline constexpr text no_header = {
    "text before the body of \"%s\" is no header (headers hold ':' or start with a blank)",
    "text before the body of \"LABEL\" is no header (headers hold ':' or start with a blank)"};
inline constexpr text pad_inside = {"'=' inside the Base64: padding ends an encoding",
                                    "'=' inside the Base64: padding ends an encoding"};
inline constexpr text rejected = {"the decoder rejects this Base64",
                                  "the decoder rejects this Base64"};
inline constexpr text one_left_over = {"one Base64 character is left over at the end",
                                       "one Base64 character is left over at the end"};
inline constexpr text bad_checksum = {"the OpenPGP checksum does not match the block's bytes",
                                      "the OpenPGP checksum does not match the block's bytes"};
inline constexpr text after_checksum = {"Base64 after the OpenPGP checksum",
                                        "Base64 after the OpenPGP checksum"};
inline constexpr text base64_after_text = {
    "Base64 after text after Base64: two values or a damaged line would be joined",
    "Base64 after text after Base64: two values or a damaged line would be joined"};
inline constexpr text text_after_cr = {"text after a CR; for CR line ends, try: tr '\\r' '\\n'",
                                       "text after a CR; for CR line ends, try: tr '\\r' '\\n'"};
inline constexpr text text_after_nul = {"text after a NUL", "text after a NUL"};
inline constexpr text value_beside_armour = {
    "a Base64 value beside the armour would be lost; take the block alone",
    "a Base64 value beside the armour would be lost; take the block alone"};
inline constexpr text begin_after_plain = {
    "BEGIN after plain Base64 was decoded; take the block alone",
    "BEGIN after plain Base64 was decoded; take the block alone"};
inline constexpr text nothing_base64 = {"nothing here is Base64", "nothing here is Base64"};
inline constexpr text url_safe = {"nothing here is Base64; if it is URL-safe, try: tr '_-' '/+'",
                                  "nothing here is Base64; if it is URL-safe, try: tr '_-' '/+'"};
inline constexpr text indented = {"nothing here is Base64; its lines are indented",
                                  "nothing here is Base64; its lines are indented"};
inline constexpr text quoted = {"nothing here is Base64; its values are quoted",
                                "nothing here is Base64; its values are quoted"};
inline constexpr text utf16 = {"nothing here is Base64; it looks like UTF-16: try iconv -f UTF-16",
                               "nothing here is Base64; it looks like UTF-16: try iconv -f UTF-16"};
} // namespace reasons

// Every message each program can print; decode64 adds the reasons.
inline constexpr const text *encode64_messages[] = {
    &texts::unable_to_read,      &texts::unable_to_write, &texts::unable_to_empty,
    &texts::output_is_input,     &texts::stdout_is_input, &texts::read_error,
    &texts::write_error,         &texts::unexpected_argument, &texts::unknown_option,
    &texts::needs_file_name,     &texts::needs_label,     &texts::try_help,
    &texts::control_character,   &texts::out_of_memory,   &texts::lossage,
};
inline constexpr const text *decode64_messages[] = {
    &texts::unable_to_read,      &texts::unable_to_write, &texts::unable_to_empty,
    &texts::output_is_input,     &texts::stdout_is_input, &texts::read_error,
    &texts::write_error,         &texts::unexpected_argument, &texts::unknown_option,
    &texts::needs_file_name,     &texts::try_help,        &texts::out_of_memory,
    &texts::reason_line,         &texts::lossage,
};
inline constexpr const text *all_reasons[] = {
    &reasons::not_base64,
    &reasons::byte_not_base64,
    &reasons::cut_short,
    &reasons::begin_in_block,
    &reasons::end_without_begin,
    &reasons::no_signature,
    &reasons::no_header,
    &reasons::pad_inside,
    &reasons::rejected,
    &reasons::one_left_over,
    &reasons::bad_checksum,
    &reasons::after_checksum,
    &reasons::base64_after_text,
    &reasons::text_after_cr,
    &reasons::text_after_nul,
    &reasons::value_beside_armour,
    &reasons::begin_after_plain,
    &reasons::nothing_base64,
    &reasons::url_safe,
    &reasons::indented,
    &reasons::quoted,
    &reasons::utf16,
};

// Prints "TOOL: " and a text's format, formatted, and a line break on
// standard error.
void say(const char *tool, const char *format, ...);

// The usage text's first three lines, common to both programs.
void print_usage_head(std::FILE *stream, const char *tool);

// --help: the usage line with every option, a description, the option lines
// (each a name and what it does, ending with a null name), the lines of
// --help and --version, the exit status and where the manual is.
struct option_line {
    const char *name;
    const char *what;
};
void print_help(std::FILE *stream, const char *tool, const char *synopsis, const char *description,
                const option_line *options);

// How a read or write error names the stream: "FILE", quoted, or the
// standard stream's name when path is null.
struct stream_name {
    stream_name(const char *path, const char *standard);
    char text[512];
};

// "unable to open" a file, for reading or writing, with errno's text.
void report_unopened(const char *tool, const char *path, bool writing);

// The one failure line of a run: errno is read before the library error code.
void report_lossage(const char *tool);
