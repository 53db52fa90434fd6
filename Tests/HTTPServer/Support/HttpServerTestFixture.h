// A listener on a free port for each test, and the helpers that drive clients against it while
// the engine loop serves them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include "CoreMinimal.h"
#include "HttpServerModule.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "IHttpRouter.h"
#include "Support/HttpTestClient.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/HttpServerTesting.h"
#include "TeskuTestHelpers.h"

/** A handler from a lambda. */
template <typename FunctorType>
FHttpRequestHandler Handler(FunctorType&& Functor)
{
	return FHttpRequestHandler::CreateLambda(Forward<FunctorType>(Functor));
}

/** A handler that answers 200 with the text at once. */
inline FHttpRequestHandler Answer(const FString& Text)
{
	return Handler([Text](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		OnComplete(FHttpServerResponse::Create(Text, TEXT("text/plain")));
		return true;
	});
}

inline std::string BodyText(const FHttpServerRequest& Request)
{
	return std::string((const char*)Request.Body.GetData(), (size_t)Request.Body.Num());
}

/** Pumps the engine loop and the client until a reply is complete; status 0 when none came. */
inline FTestResponse Await(FTestClient& Client, double TimeoutSeconds = 5.0)
{
	std::optional<FTestResponse> Response;
	UE::Testing::PumpUntil([&]()
	{
		Client.Pump();
		Response = Client.TakeResponse();
		return Response.has_value() || Client.PeerClosed();
	}, TimeoutSeconds);
	return Response.value_or(FTestResponse());
}

/** Pumps until the server has closed the connection. */
inline bool AwaitClosed(FTestClient& Client, double TimeoutSeconds = 5.0)
{
	return UE::Testing::PumpUntil([&]() { Client.Pump(); return Client.PeerClosed(); }, TimeoutSeconds);
}

/** Sends one request and waits for its reply. */
inline FTestResponse RoundTrip(FTestClient& Client, const std::string& RequestText)
{
	Client.Send(RequestText);
	return Await(Client);
}

class FHttpServerTest : public testing::Test
{
protected:
	void SetUp() override
	{
		Port = FindFreePort();
		ASSERT_NE(Port, 0);
		Router = FHttpServerModule::Get().GetHttpRouter(Port, true);
		ASSERT_TRUE(Router.IsValid());
		FHttpServerModule::Get().StartAllListeners();
	}

	void TearDown() override
	{
		Router.Reset();
		FHttpServerModule::Get().StopAllListeners();
		EXPECT_EQ(UE::Testing::NumHttpConnections(Port), 0);
	}

	FHttpRouteHandle Bind(const TCHAR* Path, EHttpServerRequestVerbs Verbs, const FHttpRequestHandler& RouteHandler)
	{
		FHttpRouteHandle Handle = Router->BindRoute(FHttpPath(Path), Verbs, RouteHandler);
		EXPECT_TRUE(Handle.IsValid()) << Utf8(Path);
		return Handle;
	}

	uint16_t Port = 0;
	TSharedPtr<IHttpRouter> Router;
};
