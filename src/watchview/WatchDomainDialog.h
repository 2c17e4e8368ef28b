#pragma once
// One watched domain added or changed: the domain, its list file (typed or
// picked), the kind of list and the two choices. OK keeps the dialog open
// while a field is refused, with the reason in a box.

#include "watch/WatchFile.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class WatchDomainDialog : public QDialog {
    Q_OBJECT
public:
    // Whether a domain is watched already (the one edited aside).
    using Taken = std::function<bool(const std::string& domain)>;

    WatchDomainDialog(const watch::WatchedDomain* current, Taken taken, QWidget* parent = nullptr);

    // The domain as the fields give it, once accepted.
    const watch::WatchedDomain& Result() const { return m_result; }

    QLineEdit* DomainEdit() const { return m_domain; }
    QLineEdit* ListEdit() const { return m_list; }
    QPushButton* BrowseButton() const { return m_browse; }
    QComboBox* KindBox() const { return m_kind; }
    QCheckBox* HttpsBox() const { return m_https; }
    QCheckBox* EntryPagesBox() const { return m_entryPages; }

    void accept() override;

private:
    void browse();
    void layOut(QWidget* buttons);

    Taken m_taken;
    watch::WatchedDomain m_result;
    QLineEdit* m_domain;
    QLineEdit* m_list;
    QPushButton* m_browse;
    QComboBox* m_kind;
    QCheckBox* m_https;
    QCheckBox* m_entryPages;
};
