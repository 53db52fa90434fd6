// Verbs, status codes and the request limits of the HTTP server.
#pragma once

#include "CoreTypes.h"
#include "Misc/EnumClassFlags.h"

/** The request verbs a route can bind, as flags. */
enum class EHttpServerRequestVerbs : uint16
{
	VERB_NONE = 0,
	VERB_GET = 1 << 0,
	VERB_POST = 1 << 1,
	VERB_PUT = 1 << 2,
	VERB_PATCH = 1 << 3,
	VERB_DELETE = 1 << 4,
	VERB_OPTIONS = 1 << 5,
};
ENUM_CLASS_FLAGS(EHttpServerRequestVerbs);

/** HTTP status codes of replies; any other code may be cast in. */
enum class EHttpServerResponseCodes : uint16
{
	Unknown = 0,
	Continue = 100,
	SwitchProtocol = 101,
	Ok = 200,
	Created = 201,
	Accepted = 202,
	Partial = 203,
	NoContent = 204,
	ResetContent = 205,
	PartialContent = 206,
	Ambiguous = 300,
	Moved = 301,
	Redirect = 302,
	RedirectMethod = 303,
	NotModified = 304,
	UseProxy = 305,
	RedirectKeepVerb = 307,
	BadRequest = 400,
	Denied = 401,
	PaymentReq = 402,
	Forbidden = 403,
	NotFound = 404,
	BadMethod = 405,
	NoneAcceptable = 406,
	ProxyAuthReq = 407,
	RequestTimeout = 408,
	Conflict = 409,
	Gone = 410,
	LengthRequired = 411,
	PrecondFailed = 412,
	RequestTooLarge = 413,
	UriTooLong = 414,
	UnsupportedMedia = 415,
	TooManyRequests = 429,
	RetryWith = 449,
	ServerError = 500,
	NotSupported = 501,
	BadGateway = 502,
	ServiceUnavail = 503,
	GatewayTimeout = 504,
	VersionNotSup = 505,
};

namespace UE::HttpServer
{
	/** Largest request line plus headers read; more is answered 413 and the connection closed. */
	inline constexpr int64 MaxRequestHeaderBytes = 64 * 1024;
	/** Largest request body read; more is answered 413 and the connection closed. */
	inline constexpr int64 MaxRequestBodyBytes = 16 * 1024 * 1024;
	/** How long stopping the listeners waits for replies already handed over to be written. */
	inline constexpr double StopFlushSeconds = 5.0;
	/** A connection with no request under way is closed after this long. */
	inline constexpr double IdleTimeoutSeconds = 60.0;
	/** From the first byte of a request until its headers are in; later the request gets 408. */
	inline constexpr double HeaderTimeoutSeconds = 10.0;
	/** From the end of the headers until the whole body is in; later the request gets 408. */
	inline constexpr double BodyTimeoutSeconds = 60.0;
	/** Open connections of one port at most. Past it the oldest connection that no request has
	 *  passed the port's header checks on yet is closed, else the one idle the longest, else the
	 *  new one: clients that hold sockets cannot lock out those the checks let in. */
	inline constexpr int32 MaxConnectionsPerPort = 256;
	/** Connections of one port that have not passed its header checks yet, at most; past it the
	 *  oldest of them is closed. */
	inline constexpr int32 MaxUncheckedConnectionsPerPort = 64;
	/** Such a connection has this long from its opening to send its first request's headers;
	 *  then it is closed (or answered 408 when part of them came). */
	inline constexpr double UncheckedHeaderTimeoutSeconds = 3.0;
	/** Accept failures (out of descriptors) log one line per this many seconds at most. */
	inline constexpr double AcceptFailureLogSeconds = 1.0;
	/** After a failed accept the port takes no connection until one of its connections closes,
	 *  or for a wait that starts here and doubles with each failure in a row... */
	inline constexpr double AcceptRetryMinSeconds = 0.01;
	/** ...up to this. */
	inline constexpr double AcceptRetryMaxSeconds = 1.0;
}
