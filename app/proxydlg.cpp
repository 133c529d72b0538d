#include "app/proxydlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/seams.h"
#include "base/text.h"

bool ParsePortText(const char* text, UINT* port) {
    if (!text) return false;
    // Digits typed with the input method in its full-width mode ("８０８０") are the same number.
    std::string plain;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) {
            plain += char(*p);
        } else if (p[1] == 0) {
            return false;
        } else if (*p == 0xA3 && p[1] >= 0xB0 && p[1] <= 0xB9) {
            plain += char('0' + (p[1] - 0xB0));
            ++p;
        } else {
            return false;
        }
    }
    const char* at = plain.c_str();
    while (*at == ' ') ++at;
    if (*at < '0' || *at > '9') return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(at, &end, 10);
    while (*end == ' ') ++end;
    if (*end || v > 65535) return false;
    *port = static_cast<UINT>(v);
    return true;
}

namespace {

// The address of a proxy of its own: a host, or an IPv6 address, with blanks around it and "http://"
// before it allowed.
bool IsProxyAddressText(const std::string& text) {
    std::string a = TrimBlanks(text);
    // WinInet takes "http://" before a proxy's host, and no other scheme.
    if (a.size() > 7 && _strnicmp(a.c_str(), "http://", 7) == 0) a.erase(0, 7);
    // None of these is a GBK trail byte: a host name in Chinese stays as typed.
    if (a.empty() || a.find_first_of(" \t/;,=?#") != std::string::npos) return false;
    // One colon is a port typed into the address, and the port field's own would follow it; two or
    // more are an IPv6 address, with or without its brackets, but with no port after them.
    const auto colons = std::count(a.begin(), a.end(), ':');
    return colons != 1 && a.find("]:") == std::string::npos;
}

}  // namespace

BOOL CProxySetDlg::OnInitDialog(HWND, LPARAM) {
    ProxySettings p = ReadProxySettings(m_ini);
    auto cut = [](const std::string& s) { return s.substr(0, 256); };
    SetDlgItemText(IDC_PROXY_ADDRESS, cut(p.address).c_str());
    SetDlgItemText(IDC_PROXY_PORT, std::to_string(p.port).c_str());
    SetDlgItemText(IDC_PROXY_USER, cut(p.user).c_str());
    SetDlgItemText(IDC_PROXY_PASSWORD, cut(p.password).c_str());
    for (int id : {IDC_PROXY_ADDRESS, IDC_PROXY_USER, IDC_PROXY_PASSWORD}) GetDlgItem(id).SendMessage(EM_LIMITTEXT, 256);
    CheckRadioButton(IDC_PROXY_SOCKS4, IDC_PROXY_HTTP,
                     p.proxyType == 1 ? IDC_PROXY_SOCKS4 : p.proxyType == 2 ? IDC_PROXY_SOCKS5 : IDC_PROXY_HTTP);
    CheckRadioButton(IDC_PROXY_DIRECT, IDC_PROXY_NAMED,
                     p.accessType == 1 ? IDC_PROXY_DIRECT : p.accessType == 3 ? IDC_PROXY_NAMED : IDC_PROXY_SYSTEM);
    UpdateEnabling();
    CenterWindow(GetParent());
    return TRUE;
}

void CProxySetDlg::UpdateEnabling() {
    bool named = IsDlgButtonChecked(IDC_PROXY_NAMED) == BST_CHECKED;
    bool socks4 = IsDlgButtonChecked(IDC_PROXY_SOCKS4) == BST_CHECKED;
    for (int id : {IDC_PROXY_SOCKS4, IDC_PROXY_SOCKS5, IDC_PROXY_HTTP, IDC_PROXY_ADDRESS_LABEL, IDC_PROXY_ADDRESS,
                   IDC_PROXY_PORT_LABEL, IDC_PROXY_PORT})
        GetDlgItem(id).EnableWindow(named);
    for (int id : {IDC_PROXY_USER_LABEL, IDC_PROXY_USER, IDC_PROXY_PASSWORD_LABEL, IDC_PROXY_PASSWORD})
        GetDlgItem(id).EnableWindow(named && !socks4);
}

void CProxySetDlg::OnChoice(UINT code, int, HWND) {
    if (code == BN_CLICKED) UpdateEnabling();
    else SetMsgHandled(FALSE);
}

bool CProxySetDlg::ReadFields(ProxySettings* out) {
    auto fail = [this](int id) {
        ::MessageBeep((UINT)-1);
        GetDlgItem(id).SetFocus();
        return false;
    };
    auto text = [this](int id, std::string* value) {
        CWindow w = GetDlgItem(id);
        if (w.GetWindowTextLength() > 256) return false;
        *value = w.GetWindowText();
        return true;
    };
    ProxySettings p;
    const bool named = IsDlgButtonChecked(IDC_PROXY_NAMED) == BST_CHECKED;
    // A proxy of its own that no connection reaches (no address, port 0, a port or a path in the
    // address) would be saved, and then every login would fail without saying why.
    if (!text(IDC_PROXY_ADDRESS, &p.address) || (named && !IsProxyAddressText(p.address)))
        return fail(IDC_PROXY_ADDRESS);
    if (!ParsePortText(GetDlgItem(IDC_PROXY_PORT).GetWindowText().c_str(), &p.port) || (named && p.port == 0))
        return fail(IDC_PROXY_PORT);
    if (!text(IDC_PROXY_USER, &p.user)) return fail(IDC_PROXY_USER);
    if (!text(IDC_PROXY_PASSWORD, &p.password)) return fail(IDC_PROXY_PASSWORD);
    p.accessType = IsDlgButtonChecked(IDC_PROXY_DIRECT) == BST_CHECKED ? 1 : named ? 3 : 0;
    p.proxyType = IsDlgButtonChecked(IDC_PROXY_SOCKS4) == BST_CHECKED   ? 1
                  : IsDlgButtonChecked(IDC_PROXY_SOCKS5) == BST_CHECKED ? 2
                                                                        : 3;
    *out = p;
    return true;
}

void CProxySetDlg::OnOK(UINT, int, HWND) {
    ProxySettings p;
    if (!ReadFields(&p)) return;
    // Unsaved, the next start would go the old way: said, and the dialog stays for another try
    // or a cancel.
    if (!WriteProxySettings(m_ini, p)) {
        ShowMessageBox(m_hWnd, "代理设置保存失败", "提示", MB_OK);
        return;
    }
    EndDialog(IDOK);
}

void CProxySetDlg::OnClose(UINT, int, HWND) { EndDialog(IDCANCEL); }
