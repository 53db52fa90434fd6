// Which route takes a request, with what path and query parameters, over a real connection.
#include "Support/HttpServerTestFixture.h"

namespace
{
	using EVerbs = EHttpServerRequestVerbs;

	/** Names the route that answered and echoes the parameters it saw, sorted by key. */
	FHttpRequestHandler Echo(const FString& Name)
	{
		// Name is captured by value because the handler runs long after Echo has returned. A GET
		// of /jobs/abc yields "job id=abc @/jobs/abc".
		return Handler([Name](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
		{
			FString Text = Name;
			TArray<FString> Keys;
			Request.PathParams.GetKeys(Keys);
			Keys.Sort();
			for (const FString& Key : Keys) { Text += FString::Printf(TEXT(" %s=%s"), *Key, *Request.PathParams[Key]); }
			// Keys is reused, so this depends on GetKeys replacing the path keys; a leftover one
			// would be looked up in QueryParams below.
			Request.QueryParams.GetKeys(Keys);
			Keys.Sort();
			// The question mark tells query parameters from path parameters in the reply.
			for (const FString& Key : Keys) { Text += FString::Printf(TEXT(" ?%s=%s"), *Key, *Request.QueryParams[Key]); }
			Text += TEXT(" @") + Request.RelativePath.GetPath();
			OnComplete(FHttpServerResponse::Create(Text, TEXT("text/plain; charset=utf-8")));
			return true;
		});
	}

	// Binds routes that overlap, so one request can fit several of them. /jobs/recent also fits
	// /jobs/:id, which is bound earlier, yet the cases expect the literal route to win: binding
	// order does not decide.
	class FRoutingTest : public FHttpServerTest
	{
	protected:
		void SetUp() override
		{
			FHttpServerTest::SetUp();
			Bind(TEXT("/ping"), EVerbs::VERB_GET, Echo(TEXT("ping")));
			Bind(TEXT("/call"), EVerbs::VERB_POST, Echo(TEXT("call")));
			Bind(TEXT("/jobs"), EVerbs::VERB_GET, Echo(TEXT("jobs")));
			Bind(TEXT("/jobs/:id"), EVerbs::VERB_GET, Echo(TEXT("job")));
			Bind(TEXT("/jobs/:id/cancel"), EVerbs::VERB_POST, Echo(TEXT("cancel")));
			Bind(TEXT("/jobs/recent"), EVerbs::VERB_GET, Echo(TEXT("recent")));
			Bind(TEXT("/mcp"), EVerbs::VERB_GET | EVerbs::VERB_POST | EVerbs::VERB_DELETE, Echo(TEXT("mcp")));
		}
	};
}

TEST_F(FRoutingTest, RequestsReachTheRouteOfTheirPathAndVerbWithDecodedParameters)
{
	struct FCase
	{
		const char* Verb;
		const char* Target;
		int Status;
		const char* Body; // nullptr: not checked
	};
	// Bodies pin down matching and decoding together. GET /jobs/abc/cancel lands on the job route,
	// since the cancel route takes POST only and a route also serves paths below its own. In
	// a%20b%2Fc the decoded slash stays inside id instead of splitting the path. Of x=1&x=2 the
	// last value wins, and a pair with an empty key is dropped.
	const FCase Cases[] = {
		{"GET", "/ping", 200, "ping @/ping"},
		{"GET", "/PING", 200, "ping @/PING"},
		{"GET", "/ping/", 200, "ping @/ping"},
		{"GET", "//ping", 200, "ping @/ping"},
		{"POST", "/call", 200, "call @/call"},
		{"GET", "/call", 404, nullptr},
		{"PUT", "/ping", 404, nullptr},
		{"GET", "/nothing", 404, nullptr},
		{"GET", "/", 404, nullptr},
		{"GET", "/jobs", 200, "jobs @/jobs"},
		{"GET", "/jobs/abc", 200, "job id=abc @/jobs/abc"},
		{"GET", "/jobs/recent", 200, "recent @/jobs/recent"},
		{"POST", "/jobs/abc/cancel", 200, "cancel id=abc @/jobs/abc/cancel"},
		{"GET", "/jobs/abc/cancel", 200, "job id=abc @/jobs/abc/cancel"},
		{"POST", "/jobs/abc", 404, nullptr},
		{"GET", "/jobs/a%20b%2Fc", 200, "job id=a b/c @/jobs/a b/c"},
		{"GET", "/jobs/%C3%A9t%C3%A9", 200, "job id=\xC3\xA9t\xC3\xA9 @/jobs/\xC3\xA9t\xC3\xA9"},
		{"GET", "/ping?wait=2.5&cursor=-3", 200, "ping ?cursor=-3 ?wait=2.5 @/ping"},
		{"GET", "/ping?q=a+b%2Bc&empty=&flag", 200, "ping ?empty= ?flag= ?q=a b+c @/ping"},
		{"GET", "/ping?x=1&x=2&&=skipped", 200, "ping ?x=2 @/ping"},
		{"GET", "/ping?WAIT=1", 200, "ping ?WAIT=1 @/ping"},
		{"DELETE", "/mcp", 200, "mcp @/mcp"},
		{"GET", "/jobs/%zz", 400, nullptr},
		{"GET", "/ping?a=%4", 400, nullptr},
	};

	// Shared by the cases that expect 200 or 404, so it also shows that a 404 leaves the
	// connection open for the next request.
	FTestClient Client(Port);
	ASSERT_TRUE(Client.IsConnected());
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Verb) + " " + Case.Target);
		FTestClient* Using = &Client;
		// A refused target closes its connection; those cases get one of their own.
		std::unique_ptr<FTestClient> Own;
		// Own is declared outside this block so that the client lives until the reply has been
		// read through Using.
		if (Case.Status == 400) { Own = std::make_unique<FTestClient>(Port); Using = Own.get(); }
		const FTestResponse Response = RoundTrip(*Using, MakeRequest(Case.Verb, Case.Target));
		EXPECT_EQ(Response.Status, Case.Status);
		if (Case.Body) { EXPECT_EQ(Response.Body, Case.Body); }
	}
}

TEST_F(FRoutingTest, AnUnansweredRequestGetsTheServersNotFound)
{
	FTestClient Client(Port);
	const FTestResponse Response = RoundTrip(Client, MakeRequest("GET", "/missing"));
	EXPECT_EQ(Response.Status, 404);
	EXPECT_EQ(Response.Header("Content-Type"), "application/json");
	EXPECT_EQ(Response.Body, "{\"errorCode\":\"route_handler_not_found\",\"errorMessage\":\"No route handles this request.\"}");
	// The connection stays usable.
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/ping")).Status, 200);
}

TEST_F(FHttpServerTest, AHandlerAnsweringFalsePassesTheRequestToTheNextRoute)
{
	Bind(TEXT("/files"), EHttpServerRequestVerbs::VERB_GET, Answer(TEXT("parent")));
	// A request for /files/other fits both routes. The longer one is asked first and declines,
	// after which /files answers for the path below it.
	Bind(TEXT("/files/:name"), EHttpServerRequestVerbs::VERB_GET, Handler([](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		// Declining means returning false without calling OnComplete, which leaves the reply to
		// the next route.
		if (Request.PathParams.FindRef(TEXT("name")) != TEXT("mine")) { return false; }
		OnComplete(FHttpServerResponse::Create(TEXT("child"), TEXT("text/plain")));
		return true;
	}));

	FTestClient Client(Port);
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/files/mine")).Body, "child");
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/files/other")).Body, "parent");
}

TEST_F(FHttpServerTest, BindingRefusesBadPathsMissingHandlersAndTakenRoutes)
{
	const FHttpRequestHandler Some = Answer(TEXT("x"));
	EXPECT_TRUE(Router->BindRoute(FHttpPath(TEXT("/a/:id")), EHttpServerRequestVerbs::VERB_GET, Some).IsValid());
	// Parameter names do not tell routes apart, so GET is already taken here. One taken verb
	// refuses the whole binding, including the free POST, which is why POST can still be bound
	// below.
	EXPECT_FALSE(Router->BindRoute(FHttpPath(TEXT("/a/:other")), EHttpServerRequestVerbs::VERB_GET | EHttpServerRequestVerbs::VERB_POST, Some).IsValid());
	// Letter case and a trailing slash make no difference either: this is the first route again.
	EXPECT_FALSE(Router->BindRoute(FHttpPath(TEXT("/A/:id/")), EHttpServerRequestVerbs::VERB_GET, Some).IsValid());
	EXPECT_TRUE(Router->BindRoute(FHttpPath(TEXT("/a/:id")), EHttpServerRequestVerbs::VERB_POST, Some).IsValid());
	EXPECT_FALSE(Router->BindRoute(FHttpPath(TEXT("relative")), EHttpServerRequestVerbs::VERB_GET, Some).IsValid());
	EXPECT_FALSE(Router->BindRoute(FHttpPath(TEXT("/b")), EHttpServerRequestVerbs::VERB_NONE, Some).IsValid());
	// A default-constructed delegate has nothing bound to it, so there would be nothing to call.
	EXPECT_FALSE(Router->BindRoute(FHttpPath(TEXT("/b")), EHttpServerRequestVerbs::VERB_GET, FHttpRequestHandler()).IsValid());
}

TEST_F(FHttpServerTest, AnUnboundRouteNoLongerAnswersAndItsPathCanBeBoundAgain)
{
	// The handle is kept because UnbindRoute takes it to identify the route.
	FHttpRouteHandle First = Bind(TEXT("/ping"), EHttpServerRequestVerbs::VERB_GET, Answer(TEXT("first")));
	FTestClient Client(Port);
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/ping")).Body, "first");

	Router->UnbindRoute(First);
	// The client's connection stays open throughout, so unbinding and rebinding take effect for
	// requests on existing connections too.
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/ping")).Status, 404);

	Bind(TEXT("/ping"), EHttpServerRequestVerbs::VERB_GET, Answer(TEXT("second")));
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/ping")).Body, "second");
}

TEST_F(FHttpServerTest, PreprocessorsSeeEveryRequestFirstInOrderAndCanAnswerIt)
{
	Bind(TEXT("/ping"), EHttpServerRequestVerbs::VERB_GET, Answer(TEXT("route")));
	TArray<FString> Seen;
	// Returning false lets the request go on to the next preprocessor and then to the routes.
	const FDelegateHandle First = Router->RegisterRequestPreprocessor(Handler([&Seen](const FHttpServerRequest& Request, const FHttpResultCallback&)
	{
		Seen.Add(TEXT("first ") + Request.RelativePath.GetPath());
		EXPECT_EQ(Request.PathParams.Num(), 0);
		return false;
	}));
	const FDelegateHandle Blocker = Router->RegisterRequestPreprocessor(Handler([&Seen](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		Seen.Add(TEXT("second"));
		// Only the header's presence counts, not its value. The client sends it as X-Block and it
		// is found here in lower case.
		if (!Request.Headers.Contains(TEXT("x-block"))) { return false; }
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Forbidden, TEXT("blocked")));
		return true;
	}));
	EXPECT_TRUE(First.IsValid());
	EXPECT_NE(First, Blocker);

	FTestClient Client(Port);
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/ping", {"X-Block: 1"})).Status, 403);
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/ping")).Body, "route");
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/unrouted")).Status, 404);
	// Three requests leave two entries each, in order of registration. The blocked request and the
	// one without a route are included, so preprocessors run whether or not a route fits.
	EXPECT_EQ(Seen, (TArray<FString>{TEXT("first /ping"), TEXT("second"), TEXT("first /ping"), TEXT("second"), TEXT("first /unrouted"), TEXT("second")}));

	Router->UnregisterRequestPreprocessor(Blocker);
	// The same request that got 403 now reaches the route, as the remaining preprocessor always
	// declines.
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/ping", {"X-Block: 1"})).Body, "route");
}
