#pragma once

// Fills the reception's form the way a browser does, without one: reads the form page for its
// token and session cookie, then posts the fields and files as multipart/form-data. Used by the
// load bench and the tests.

#include <httplib.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora::reception {

struct FormFile {
    std::string name;
    std::string content;
    std::string type = "application/octet-stream";
};

struct FormReply {
    int status = 0; // 0: no answer
    std::string body;
};

class FormClient {
public:
    FormClient(const std::string& host, int port) : m_client(host, port)
    {
        m_client.set_connection_timeout(10, 0);
        m_client.set_read_timeout(30, 0);
    }

    // Reads the form page: its token and the session cookie it set. False when it did not come.
    bool open()
    {
        const auto res = m_client.Get("/");
        if (!res || res->status != 200)
            return false;
        const std::string cookieHeader = res->get_header_value("Set-Cookie");
        if (!cookieHeader.empty())
            cookie = cookieHeader.substr(0, cookieHeader.find(';'));
        token = valueAfter(res->body, "name=\"token\" value=\"");
        return !token.empty();
    }

    // Posts the form; the token and cookie of open() go with it unless the fields name their own.
    FormReply submit(std::map<std::string, std::string> fields, const std::vector<FormFile>& files = {})
    {
        fields.emplace("token", token);
        httplib::MultipartFormDataItems items;
        for (const auto& [name, value] : fields)
            items.push_back({name, value, "", ""});
        for (const FormFile& f : files)
            items.push_back({"attachment", f.content, f.name, f.type});
        httplib::Headers headers;
        if (!cookie.empty())
            headers.emplace("Cookie", cookie);
        const auto res = m_client.Post("/submit", headers, items);
        if (!res)
            return {};
        return {res->status, res->body};
    }

    httplib::Client& http() { return m_client; }

    // The tracking code on the page that answers a stored inquiry; empty on any other page.
    static std::string codeOf(const std::string& html)
    {
        const std::string code = valueAfter(html, "id=\"tracking-code\">", '<');
        return code.size() == 14 ? code : std::string();
    }

    std::string token;
    std::string cookie;

private:
    static std::string valueAfter(const std::string& text, const std::string& marker, char end = '"')
    {
        const size_t at = text.find(marker);
        if (at == std::string::npos)
            return {};
        const size_t from = at + marker.size();
        const size_t to = text.find(end, from);
        return to == std::string::npos ? std::string() : text.substr(from, to - from);
    }

    httplib::Client m_client;
};

} // namespace velmora::reception
