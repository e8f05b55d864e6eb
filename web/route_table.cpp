/*
 * Maps a request's path and method to the route that answers it, using a fixed table searched in
 * order. FindRoute matches each entry's path pattern, where one "*" stands for any non-empty text,
 * including slashes. It gathers the methods of every matching entry and keeps the first entry
 * whose methods include the request's. When a path matches but no entry takes the method, no route
 * is kept and `allowed` names what the path does take, for MethodNotAllowed and AllowHeader. HEAD
 * counts as GET throughout.
 */
#include "route_table.h"

#include <iterator>

#include "action_routes.h"
#include "scheme_form_routes.h"
#include "view_routes.h"

namespace vela {
namespace {

// Order decides ties, because FindRoute keeps the first entry for the method. A path served by
// both GET and POST has one entry per method, and their bits combine into `allowed`.
constexpr Route kRoutes[] = {
    {"/style.css", kGetMethod, RouteUse::kStatic, StyleSheetRoute},
    {"/", kGetMethod, RouteUse::kPage, ArticlesPageRoute},
    {"/schemes", kGetMethod, RouteUse::kForm, SchemesPageRoute},
    {"/schemes/new", kGetMethod, RouteUse::kForm, AddPageRoute},
    {"/schemes/new", kPostMethod, RouteUse::kAction, ProposeRoute},
    {"/schemes/new/form", kGetMethod, RouteUse::kForm, NewSchemeFormRoute},
    {"/schemes/new/form", kPostMethod, RouteUse::kAction, SchemeFormRoute},
    {"/schemes/*/edit", kGetMethod, RouteUse::kForm, EditSchemeFormRoute},
    {"/schemes/*/edit", kPostMethod, RouteUse::kAction, SchemeFormRoute},
    {"/schemes/*/tick", kPostMethod, RouteUse::kAction, SchemeTickRoute},
    {"/schemes/*/remove", kGetMethod, RouteUse::kForm, RemoveSchemePageRoute},
    {"/schemes/*/remove", kPostMethod, RouteUse::kAction, RemoveSchemeRoute},
    {"/schemes/*/check", kPostMethod, RouteUse::kAction, CheckSchemeRoute},
    {"/channels", kGetMethod, RouteUse::kForm, ChannelsPageRoute},
    {"/channels/add", kPostMethod, RouteUse::kAction, AddChannelRoute},
    {"/channels/*/remove", kGetMethod, RouteUse::kForm, RemoveChannelPageRoute},
    {"/channels/*/remove", kPostMethod, RouteUse::kAction, RemoveChannelRoute},
    {"/channels/*/test", kPostMethod, RouteUse::kAction, TestChannelRoute},
    {"/signin", kGetMethod, RouteUse::kSignIn, SignInPageRoute},
    {"/signin", kPostMethod, RouteUse::kSignIn, SignInRoute},
    {"/signout", kPostMethod, RouteUse::kSignIn, SignOutRoute},
    {"/feed.atom", kGetMethod, RouteUse::kData, ArticlesFeedRoute},
    {"/favourites.atom", kGetMethod, RouteUse::kData, FavouritesFeedRoute},
    {"/schemes/*/feed.atom", kGetMethod, RouteUse::kData, SchemeFeedRoute},
    {"/api/articles", kGetMethod, RouteUse::kData, ArticlesApiRoute},
};

// Stands in only when no table entry matches the path. It takes just GET and HEAD, so a POST to an
// unknown path gets no route, with GET and HEAD allowed.
constexpr Route kNotFound{"", kGetMethod, RouteUse::kData, NotFoundRoute};

// Whether `path` is `pattern`, its "*" standing for a non-empty `part`.
bool Matches(std::string_view pattern, std::string_view path, std::string_view& part) {
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) return path == pattern;
    const std::string_view head = pattern.substr(0, star);
    const std::string_view tail = pattern.substr(star + 1);
    // The strict `<=` makes the star cover at least one character: "/schemes//edit" has 14 bytes,
    // head "/schemes/" has 9 and tail "/edit" has 5, so it fails. The check also keeps head and
    // tail from overlapping.
    if (path.size() <= head.size() + tail.size() || path.substr(0, head.size()) != head ||
        path.substr(path.size() - tail.size()) != tail) {
        return false;
    }
    // For "/schemes/1/2/edit" the part is "1/2"; the part is not limited to one segment.
    part = path.substr(head.size(), path.size() - head.size() - tail.size());
    return true;
}

}  // namespace

Methods MethodBit(std::string_view method) {
    // HEAD shares GET's bit, so every GET entry also answers HEAD; any other method gives 0 and
    // matches no entry.
    if (method == "GET" || method == "HEAD") return kGetMethod;
    if (method == "POST") return kPostMethod;
    return 0;
}

std::string AllowHeader(Methods methods) {
    std::string allow;
    const auto add = [&](Methods bit, const char* names) {
        if ((methods & bit) == 0) return;
        if (!allow.empty()) allow += ", ";
        allow += names;
    };
    // The order is fixed: both bits give "GET, HEAD, POST", and no bits give an empty string.
    add(kGetMethod, "GET, HEAD");
    add(kPostMethod, "POST");
    return allow;
}

WebResponse MethodNotAllowed(Methods methods) {
    // "GET, HEAD, POST" reads "only GET, HEAD and POST".
    std::string names = AllowHeader(methods);
    const std::size_t last = names.rfind(", ");
    // Only the last separator changes: "GET, HEAD, POST" becomes "GET, HEAD and POST", and a
    // GET-only path reads "only GET and HEAD".
    if (last != std::string::npos) names.replace(last, 2, " and ");
    WebResponse response = Plain(405, "only " + names);
    response.Set("Allow", AllowHeader(methods));
    return response;
}

FoundRoute FindRoute(std::string_view path, std::string_view method) {
    const Methods bit = MethodBit(method);
    FoundRoute found;
    for (const Route& route : kRoutes) {
        std::string_view part;
        if (!Matches(route.path, path, part)) continue;
        // Every matching entry adds its methods, even after a route has been kept, so `allowed`
        // covers the whole path.
        found.allowed |= route.methods;
        if (!found.route && (route.methods & bit) != 0) {
            found.route = &route;
            found.part = part;
        }
    }
    // Zero only when no pattern matched, since every table entry carries at least one method bit.
    if (found.allowed == 0) {
        found.allowed = kNotFound.methods;
        if ((kNotFound.methods & bit) != 0) found.route = &kNotFound;
    }
    return found;
}

}  // namespace vela
