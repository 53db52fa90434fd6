/*
 * Runs one HTTP request for a test and records what it calls back. The constructor binds lambdas
 * that write to the record under Mutex, and the completion lambda then publishes the result
 * through Completions and Done. Wait picks between those two signals by calling thread and
 * delegate policy. A global test environment unloads the HTTP module once the tests are over.
 */
#include "HttpTestHelpers.h"

#include <gtest/gtest.h>
#include "CoreGlobals.h"
#include "Modules/ModuleManager.h"
#include "Testing/EngineLoopTesting.h"

FRecordedRequest::FRecordedRequest(EHttpRequestDelegateThreadPolicy Policy)
{
	Request->SetDelegateThreadPolicy(Policy);
	Request->OnStatusCodeReceived().BindLambda([this](FHttpRequestPtr, int32 Code)
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			Events.push_back("status " + std::to_string(Code));
		});
	Request->OnHeaderReceived().BindLambda([this](FHttpRequestPtr, const FString& Name, const FString& Value)
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			Events.push_back("header " + Name.ToUtf8() + ": " + Value.ToUtf8());
		});
	Request->OnRequestProgress64().BindLambda([this](FHttpRequestPtr, uint64 Sent, uint64 Received)
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			if (Completions.load() > 0) { bProgressAfterCompletion = true; }
			LastSent = Sent;
			LastReceived = Received;
			++ProgressCalls;
		});
	Request->OnProcessRequestComplete().BindLambda([this](FHttpRequestPtr, FHttpResponsePtr InResponse, bool bInConnected)
		{
			{
				// The inner scope releases Mutex before Done is triggered, so a woken waiter can
				// take it at once in EventsCopy.
				std::lock_guard<std::mutex> Guard(Mutex);
				Events.push_back("complete");
				Response = InResponse;
			}
			bConnected = bInConnected;
			bCompletedOnGameThread = IsInGameThread();
			// Raised only after Response and the flags are stored, because PumpUntil in Wait
			// returns as soon as it sees a count above zero.
			Completions.fetch_add(1);
			Done->Trigger();
		});
}

bool FRecordedRequest::Wait(double TimeoutSeconds)
{
	// Blocking here would stop the very thread that has to deliver the completion, so the engine
	// loop is pumped instead.
	if (IsInGameThread() && Request->GetDelegateThreadPolicy() == EHttpRequestDelegateThreadPolicy::CompleteOnGameThread)
	{
		return UE::Testing::PumpUntil([this]() { return Completions.load() > 0; }, TimeoutSeconds);
	}
	// The event takes milliseconds: the default 10.0 seconds becomes 10000.
	return Done->Wait((uint32)(TimeoutSeconds * 1000.0));
}

std::vector<std::string> FRecordedRequest::EventsCopy()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return Events;
}

std::string ContentOf(const FHttpResponsePtr& Response)
{
	if (!Response.IsValid()) { return std::string(); }
	const TArray<uint8>& Content = Response->GetContent();
	return std::string(reinterpret_cast<const char*>(Content.GetData()), (size_t)Content.Num());
}

namespace
{
	/** Unloads the HTTP module after the last test, as the engine does at exit, so its thread
	 *  ends while the libraries under it are still there to free what the thread kept. */
	class FHttpModuleEnvironment final : public testing::Environment
	{
	public:
		void TearDown() override { FModuleManager::Get().UnloadModule(TEXT("HTTP")); }
	};

	// Registered during static initialisation, before the tests run; googletest takes ownership of
	// the pointer and deletes it.
	[[maybe_unused]] testing::Environment* const GHttpModuleEnvironment = testing::AddGlobalTestEnvironment(new FHttpModuleEnvironment());
}
