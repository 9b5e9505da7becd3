#pragma once

#include <QWidget>

class PlainLabel;
class TunnelModel;

// A plain page for the panel until the main page takes its place: the product's name and the
// tunnel's state in a line.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderPage(TunnelModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    TunnelModel& m_model;
    PlainLabel* m_state = nullptr;
};
