#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Checks the shape of a JSON reply before it is handed to the caller.
class JsonValidator
{
public:
    struct Failure
    {
        QString location; // where inside the value the check failed, e.g. "/items/3/name"
        QString message;
    };

    virtual ~JsonValidator() = default;

    // Empty when the value passes.
    virtual std::optional<Failure> validate(const QJsonValue& value) const = 0;
};
