#pragma once

// Replaces the program's file dialogs for its lifetime: each request is
// recorded and answered with the next queued answer ("" = cancelled when
// none is queued).

#include "app/filedialog.h"

#include <QList>
#include <QStringList>

class FileDialogStub
{
public:
    FileDialogStub()
    {
        m_previous = setFileDialogHandler([this](const FileDialogRequest& request) {
            m_requests << request;
            return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        });
    }
    ~FileDialogStub() { setFileDialogHandler(m_previous); }

    // The answer of the next dialog.
    void answer(const QString& path) { m_answers << path; }
    const QList<FileDialogRequest>& requests() const { return m_requests; }

private:
    FileDialogHandler m_previous;
    QStringList m_answers;
    QList<FileDialogRequest> m_requests;
};
