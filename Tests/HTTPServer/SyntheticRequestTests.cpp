// Requests put straight into a router: how tests give a request a peer that is not loopback.
#include "Support/HttpServerTestFixture.h"

// Sends one Request object through the fixture's Router with different peers. The preprocessor
// sees it first and either passes it on to the bound route or answers it itself.
TEST_F(FHttpServerTest, ASyntheticRequestGoesThroughPreprocessorsAndRoutesWithItsOwnPeer)
{
	// Filled through the reference capture and overwritten by each dispatch, so every check of it
	// must follow the dispatch it belongs to.
	FString PeerSeen;
	Router->RegisterRequestPreprocessor(Handler([&PeerSeen](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		// ToString(false) leaves out the port, so the prefix test below sees the bare address. A
		// null peer is recorded as "none".
		PeerSeen = Request.PeerAddress ? Request.PeerAddress->ToString(false) : FString(TEXT("none"));
		// False hands the request on to the routes; true means it has been answered here. "none"
		// does not begin with "127.", so a request without a peer is refused as well.
		if (PeerSeen.StartsWith(TEXT("127."))) { return false; }
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Forbidden, TEXT("forbidden")));
		return true;
	}));
	Bind(TEXT("/jobs/:id"), EHttpServerRequestVerbs::VERB_GET, Handler([](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		OnComplete(FHttpServerResponse::Create(Request.PathParams.FindRef(TEXT("id")) + TEXT(" ") + Request.QueryParams.FindRef(TEXT("wait")), TEXT("text/plain")));
		return true;
	}));

	const auto Dispatch = [this](const FHttpServerRequest& Request)
	{
		TUniquePtr<FHttpServerResponse> Reply;
		// Reply is a local captured by reference, so the completion has to run before this call
		// returns. The handlers above call OnComplete before they return.
		UE::Testing::DispatchHttpRequest(Router.ToSharedRef(), Request, [&Reply](TUniquePtr<FHttpServerResponse>&& Response) { Reply = MoveTemp(Response); });
		return Reply;
	};

	FHttpServerRequest Request;
	ASSERT_TRUE(UE::Testing::MakeHttpServerRequest(EHttpServerRequestVerbs::VERB_GET, TEXT("/jobs/a%20b?wait=10"), Request));
	EXPECT_EQ(Utf8(Request.RelativePath.GetPath()), "/jobs/a b");
	TUniquePtr<FHttpServerResponse> Reply = Dispatch(Request);
	ASSERT_TRUE(Reply.IsValid());
	EXPECT_EQ(Reply->Code, EHttpServerResponseCodes::Ok);
	EXPECT_EQ(std::string((const char*)Reply->Body.GetData(), Reply->Body.Num()), "a b 10");
	EXPECT_EQ(Utf8(PeerSeen), "127.0.0.1");

	// Path and query stay as they were, so the 403 comes from the new peer alone.
	Request.PeerAddress = MakeShared<FInternetAddr>(TEXT("192.168.1.20"), 50000u);
	Reply = Dispatch(Request);
	ASSERT_TRUE(Reply.IsValid());
	EXPECT_EQ(Reply->Code, EHttpServerResponseCodes::Forbidden);
	EXPECT_EQ(Utf8(PeerSeen), "192.168.1.20");

	Request.PeerAddress.Reset();
	Reply = Dispatch(Request);
	EXPECT_EQ(Utf8(PeerSeen), "none");

	// Only GET is bound to /jobs/:id; a POST there is answered with 404.
	ASSERT_TRUE(UE::Testing::MakeHttpServerRequest(EHttpServerRequestVerbs::VERB_POST, TEXT("/jobs/x"), Request));
	Reply = Dispatch(Request);
	ASSERT_TRUE(Reply.IsValid());
	EXPECT_EQ(Reply->Code, EHttpServerResponseCodes::NotFound);

	// A target needs its leading slash, and %g0 is no hexadecimal escape.
	EXPECT_FALSE(UE::Testing::MakeHttpServerRequest(EHttpServerRequestVerbs::VERB_GET, TEXT("no-slash"), Request));
	EXPECT_FALSE(UE::Testing::MakeHttpServerRequest(EHttpServerRequestVerbs::VERB_GET, TEXT("/bad%g0"), Request));
}

TEST(HttpServerTypes, ResponsesAndAddressesAreMadeAsHandlersExpect)
{
	const TUniquePtr<FHttpServerResponse> Text = FHttpServerResponse::Create(TEXT("h\u00e9"), TEXT("text/plain; charset=utf-8"));
	EXPECT_EQ(Text->Code, EHttpServerResponseCodes::Ok);
	EXPECT_EQ(std::string((const char*)Text->Body.GetData(), Text->Body.Num()), "h\xC3\xA9");
	EXPECT_EQ(Utf8(Text->Headers[TEXT("content-type")][0]), "text/plain; charset=utf-8");

	const TUniquePtr<FHttpServerResponse> Error = FHttpServerResponse::Error(EHttpServerResponseCodes::BadRequest, TEXT("bad\"code"), TEXT("line\nbreak"));
	EXPECT_EQ(Error->Code, EHttpServerResponseCodes::BadRequest);
	// The quote and the line break are escaped, which keeps the body valid JSON.
	EXPECT_EQ(std::string((const char*)Error->Body.GetData(), Error->Body.Num()), "{\"errorCode\":\"bad\\\"code\",\"errorMessage\":\"line\\nbreak\"}");

	EXPECT_EQ(FHttpServerResponse::Ok()->Body.Num(), 0);

	// The brackets appear only together with the port, to tell its colon from those of the
	// address.
	EXPECT_EQ(Utf8(FInternetAddr(TEXT("::1"), 80).ToString(true)), "[::1]:80");
	EXPECT_EQ(Utf8(FInternetAddr(TEXT("::1"), 80).ToString(false)), "::1");

	EXPECT_EQ(Utf8(FHttpPath(TEXT("//a//b/")).GetPath()), "/a/b");
	EXPECT_TRUE(FHttpPath(TEXT("/")).IsRoot());
	EXPECT_FALSE(FHttpPath(TEXT("a")).IsValidPath());
}
