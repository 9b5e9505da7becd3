#include "shell/PanelPages.h"

#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/SectionHeader.h"
#include "ui/SymbolButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QWidget* placeholder(const QString& name, const QString& title, const QString& line)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page.") + name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(new SectionHeader(title));
    auto* text = new PlainLabel(line);
    text->setTextStyle(11);
    text->setInk(Ink::secondary());
    auto* inset = new QWidget;
    auto* row = new QVBoxLayout(inset);
    row->setContentsMargins(14, 4, 14, 4);
    row->addWidget(text);
    column->addWidget(inset);
    return page;
}

} // namespace

PanelPages PanelPages::placeholders()
{
    PanelPages pages;
    pages.settings = [](const PanelModels&) {
        return placeholder(QStringLiteral("settings"), QStringLiteral("Settings"),
            QStringLiteral("Server, devices and app settings."));
    };
    pages.setup = [](const PanelModels&) {
        return placeholder(
            QStringLiteral("setup"), QStringLiteral("Set Up"), QStringLiteral("Setting up your server."));
    };
    pages.incoming = [](const PanelModels&) {
        return placeholder(QStringLiteral("incoming"), QStringLiteral("From iPhone"),
            QStringLiteral("A server from your iPhone is waiting."));
    };
    pages.scanner = [](const PanelModels&) {
        return placeholder(QStringLiteral("scanner"), QStringLiteral("Scan from iPhone"),
            QStringLiteral("Hold the iPhone's code up to the camera."));
    };
    pages.handoff = [](const PanelModels&) {
        return placeholder(QStringLiteral("handoff"), QStringLiteral("Use on iPhone"),
            QStringLiteral("Scan this code with your iPhone's camera."));
    };
    pages.interview = [](const PanelModels&) {
        return placeholder(
            QStringLiteral("interview"), QStringLiteral("Welcome"), QStringLiteral("A few questions first."));
    };
    pages.replacedNotice = [](std::function<void()> show, std::function<void()> dismiss) {
        auto* notice = new QWidget;
        notice->setObjectName(QStringLiteral("replacedNotice"));
        auto* row = new QHBoxLayout(notice);
        row->setContentsMargins(14, 4, 14, 4);
        row->setSpacing(8);
        auto* text = new PlainLabel(QStringLiteral("New server address: update your iPhone"));
        text->setTextStyle(11);
        text->setInk(Ink::secondary());
        row->addWidget(text, 1);
        row->addWidget(new PanelButton(
            QStringLiteral("Show Code"), PanelButton::Style::Bordered, PanelButton::Size::Small, std::move(show)));
        auto* close = new SymbolButton(
            QStringLiteral("xmark"), 9, Symbols::Weight::Semibold, Ink::secondary(), 18, std::move(dismiss));
        close->setAccessibleName(QStringLiteral("Dismiss"));
        row->addWidget(close);
        return notice;
    };
    return pages;
}
