#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

// Collects every log line (level and message) written while it exists.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages so far, each as "<level>: <message>" with level one of
    // verbose, debug, info, warning, error.
    QStringList lines() const;
    // lines() in a form the test framework prints readably when a comparison fails.
    std::vector<std::string> printableLines() const;
    QStringList messages() const;
    bool contains(const QString& message) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};
