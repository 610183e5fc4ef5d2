#pragma once

#include <QString>
#include <optional>

// One mail for the mail service. A field that is std::nullopt is missing and not sent; an empty
// text is sent as empty.
struct EmailMessage {
    // An image to attach; informational only, the image is handed to the send call instead.
    std::optional<QString> pathOfImageToSend;
    // The sender; informational only, the request carries the client's fixed sender.
    std::optional<QString> from;
    // Where replies go; sent as "replyto" and as "fromname".
    std::optional<QString> replyto;
    std::optional<QString> to;
    std::optional<QString> subject;
    // HTML, sent as "html".
    std::optional<QString> body;
};
