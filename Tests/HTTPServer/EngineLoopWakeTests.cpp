// The engine loop and the sockets: a wait between passes ends when a client sends, and one pass
// answers every request that is ready on every connection.
#include "Support/HttpServerTestFixture.h"

#include <chrono>
#include <thread>
#include "Misc/EngineLoop.h"

namespace
{
	using FClock = std::chrono::steady_clock;

	class FEngineLoopWakeTest : public FHttpServerTest
	{
	protected:
		void SetUp() override
		{
			FHttpServerTest::SetUp();
			Bind(TEXT("/echo"), EHttpServerRequestVerbs::VERB_GET | EHttpServerRequestVerbs::VERB_POST,
				Handler([this](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
				{
					++Handled;
					OnComplete(FHttpServerResponse::Create(FString(BodyText(Request)), TEXT("text/plain")));
					return true;
				}));
			// The listener's first pass: afterwards nothing is ready until a client acts.
			UE::Testing::PumpOnce();
		}

		/** Sends everything queued on the client, without letting the server run. */
		static void SendAll(FTestClient& Client)
		{
			const FClock::time_point Deadline = FClock::now() + std::chrono::seconds(5);
			while (!Client.AllSent() && FClock::now() < Deadline) { Client.Pump(); }
		}

		int32 Handled = 0;
	};
}

TEST_F(FEngineLoopWakeTest, AWaitBetweenPassesEndsWhenAClientSends)
{
	FTestClient Client(Port);
	ASSERT_TRUE(Client.IsConnected());
	std::thread Sender([&Client]()
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		Client.Send(MakeRequest("POST", "/echo", {}, "woken"));
		SendAll(Client);
	});
	const FClock::time_point Start = FClock::now();
	// The request, not the minute, ends the wait (the bound is generous: any wake passes).
	for (int32 Waits = 0; Waits < 100 && Handled == 0; ++Waits)
	{
		FEngineLoop::WaitForWork(60.0);
		UE::Testing::PumpOnce();
	}
	Sender.join();
	EXPECT_LT(std::chrono::duration<double>(FClock::now() - Start).count(), 30.0);
	EXPECT_EQ(Handled, 1);
	EXPECT_EQ(Await(Client).Body, "woken");
}

TEST_F(FEngineLoopWakeTest, OnePassAnswersEveryReadyRequestOnEveryConnection)
{
	constexpr int Connections = 8;
	constexpr int PerConnection = 3;
	std::vector<std::unique_ptr<FTestClient>> Clients;
	for (int Index = 0; Index < Connections; ++Index)
	{
		Clients.push_back(std::make_unique<FTestClient>(Port));
		std::string Pipeline;
		for (int Request = 0; Request < PerConnection; ++Request) { Pipeline += MakeRequest("POST", "/echo", {}, std::to_string(Index * 10 + Request)); }
		Clients.back()->Send(Pipeline);
		SendAll(*Clients.back());
	}

	UE::Testing::PumpOnce();
	EXPECT_EQ(Handled, Connections * PerConnection) << "every request that had arrived is handled in the one pass";

	for (int Index = 0; Index < Connections; ++Index)
	{
		for (int Request = 0; Request < PerConnection; ++Request)
		{
			// Answered in order on each connection.
			EXPECT_EQ(Await(*Clients[Index]).Body, std::to_string(Index * 10 + Request));
		}
	}
	EXPECT_EQ(Handled, Connections * PerConnection);
}
