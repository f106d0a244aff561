#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every user message of the program goes through one handler. The program
// installs a handler that shows a modal box; tests install their own.
using PromptHandler = std::function<void(const QString& title, const QString& text, QWidget* parent)>;

// Installs a handler and returns the one it replaces.
PromptHandler setPromptHandler(PromptHandler handler);

// The information box titled "PROMPT" with one OK button. Callers pass the
// text already translated through the dictionary.
void showPromptBox(const QString& text, QWidget* parent = nullptr);

// An information box with a title of the caller's choice.
void showInformationBox(const QString& title, const QString& text, QWidget* parent = nullptr);
