#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TfrmProperties;
}

// "Properties": a table's create statement in a read-only-in-effect editor (edits are not kept).
class TfrmProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProperties(QWidget *parent = nullptr);
    ~TfrmProperties() override;

    std::unique_ptr<Ui::TfrmProperties> ui; // Notebook1, Page1, mmsource, btClose

    void setSource(const QString &text); // one editor line per line of the text
    void btCloseClick();
};
