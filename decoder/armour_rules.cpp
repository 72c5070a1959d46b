// The rules of armour lines and of the text's end.
#include "verdicts.h"

#include <cstring>

namespace
{
void open_block(text_grammar &text, const line_facts &line)
{
    text.place =
        line.label == armour_label::signed_message ? text_place::cleartext : text_place::headers;
    text.openpgp = line.label == armour_label::openpgp || line.label == armour_label::signature;
    text.taken = 0;
    text.begun_at = text.line;
    std::memcpy(text.label, line.reading->label_text, sizeof text.label);
}
} // namespace

line_verdict take_begin(text_grammar &text, const line_facts &line)
{
    switch (text.place) {
    case text_place::plain_held: // the held lines were commentary, unless one is a value
        if (text.value_line) {
            text.line = text.value_line;
            return failed(text, reasons::value_beside_armour);
        }
        break;
    case text_place::plain_fed: // plain text already decoded cannot be taken back
        if (text.fed)
            return failed(text, reasons::begin_after_plain);
        break;
    case text_place::outside:
        break;
    case text_place::cleartext:
        if (line.label != armour_label::signature)
            return dropped;
        break;
    default: // the block before lost its END
        return failed(text, reasons::begin_in_block, SEC_ERROR_INPUT_LEN);
    }
    open_block(text, line);
    return dropped;
}

line_verdict take_end(text_grammar &text)
{
    switch (text.place) {
    case text_place::headers:
    case text_place::body:
    case text_place::after_checksum:
        text.place = text_place::outside;
        text.openpgp = false;
        return dropped;
    case text_place::cleartext:
        return dropped;
    default: // the input lost its start
        return failed(text, reasons::end_without_begin, SEC_ERROR_INPUT_LEN);
    }
}

fault take_text_end(const text_grammar &text, long last)
{
    fault end = {SEC_ERROR_INPUT_LEN, &reasons::cut_short, last, text.label, text.begun_at};
    switch (text.place) {
    case text_place::cleartext:
        end.reason = &reasons::no_signature;
        return end;
    case text_place::headers:
    case text_place::body:
    case text_place::after_checksum: // a block cut short, however its tail decodes
        return end;
    default:
        break;
    }
    if (text.fed || !text.first_text_line)
        return {};
    // Text that holds something, yet none of it Base64, is not an empty encoding.
    return {SEC_ERROR_BAD_DATA, text.hint ? text.hint : &reasons::nothing_base64,
            text.first_text_line};
}
