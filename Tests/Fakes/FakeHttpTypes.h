// The request a fake server saw and the answer a test scripts for it. Bytes are std::string.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using FFakeHeaders = std::vector<std::pair<std::string, std::string>>;

/** One request as the fake service read it off the socket. */
struct FFakeRequest
{
	std::string Verb;
	/** The request target as sent: path and query. */
	std::string Target;
	/** The path part of the target, as sent (not decoded). */
	std::string Path;
	/** The query after "?", as sent; empty without one. */
	std::string Query;
	/** In the order they were sent, names as written. */
	FFakeHeaders Headers;
	std::string Body;
	/** Values of the route's ":name" segments. */
	std::map<std::string, std::string> Params;
	/** FPlatformTime::Seconds() when the request had arrived (the test clock included). */
	double ArrivedSeconds = 0.0;
	/** Which connection it came on (counting from 1). */
	int ConnectionId = 0;

	/** The first header of that name, compared without regard to case; empty when absent. */
	std::string Header(std::string_view Name) const;
	bool HasHeader(std::string_view Name) const;
	/** The decoded value of a query parameter; empty when absent. */
	std::string QueryParam(std::string_view Name) const;
};

/** One scripted answer. Delays are real time, so a stalled answer stays stalled however far a
 *  test moves the clock. */
struct FFakeResponse
{
	int Status = 200;
	FFakeHeaders Headers;
	std::string Body;
	/** When set, sent instead of Body: large bodies are then shared, not copied per request. */
	std::shared_ptr<const std::string> SharedBody;
	/** Seconds to wait before the status line. */
	double DelaySeconds = 0.0;
	/** Never answer: hold the connection until the client leaves or the server stops. */
	bool bStall = false;
	/** Send the body in pieces of this size (0: at once), waiting ChunkDelaySeconds after each. */
	size_t ChunkBytes = 0;
	double ChunkDelaySeconds = 0.0;
	/** Close the connection after this many body bytes, though Content-Length promised more. */
	std::optional<size_t> CloseAfterBodyBytes;
	/** No Content-Length: the body ends when the connection closes. */
	bool bNoContentLength = false;
	/** Take the request and close the connection without a byte of answer: an answer lost on
	 *  its way. Whatever the request does (a route's handler) has been done. */
	bool bDropConnection = false;
	/** After the answer, close the connection without saying so, as a server's idle time-out
	 *  ends a kept-alive connection between requests. */
	bool bCloseQuietly = false;

	static FFakeResponse Json(int Status, std::string Body);
	static FFakeResponse Text(int Status, std::string Body, std::string ContentType = "text/plain");
	static FFakeResponse Bytes(std::string Body, std::string ContentType = "application/octet-stream");
	static FFakeResponse SharedBytes(std::shared_ptr<const std::string> Body, std::string ContentType = "application/octet-stream");
	/** The service's error body: {"error":{"code":...,"message":...}}. */
	static FFakeResponse Error(int Status, std::string_view Code, std::string_view Message);
	static FFakeResponse Stalled();
	static FFakeResponse Dropped();

	/** The body that goes out. */
	const std::string& Payload() const { return SharedBody ? *SharedBody : Body; }

	FFakeResponse& WithHeader(std::string Name, std::string Value);
	FFakeResponse& WithDelay(double Seconds);
	FFakeResponse& InChunks(size_t Bytes, double DelaySeconds);
	FFakeResponse& ClosingAfter(size_t BodyBytes);
	FFakeResponse& WithoutContentLength();
	FFakeResponse& ThenClosingQuietly();
};

namespace FakeText
{
	/** Escapes a text for a JSON string literal (without the quotes). */
	std::string JsonEscape(std::string_view Text);
	/** Undoes percent-encoding; "+" reads as a blank. */
	std::string UrlDecode(std::string_view Text);
	bool EqualsIgnoreCase(std::string_view A, std::string_view B);
}
