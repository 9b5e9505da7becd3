/*
 * Named factories over the private constructor pair each kind with its text; unreachable() always
 * carries an empty string.
 */
#include "provider/SSHResult.h"

SSHResult::SSHResult(Kind kind, QString text)
    : m_kind(kind)
    , m_text(std::move(text))
{
}

SSHResult SSHResult::output(QString text)
{
    return SSHResult(Kind::Output, std::move(text));
}

SSHResult SSHResult::failed(QString error)
{
    return SSHResult(Kind::Failed, std::move(error));
}

SSHResult SSHResult::unreachable()
{
    return SSHResult(Kind::Unreachable, QString());
}
