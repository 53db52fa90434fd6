// What the HTTP module's tests share: a request runner that records every callback, and an
// archive that keeps what it was given.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include "CoreMinimal.h"
#include "HAL/Event.h"
#include "HttpModule.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Serialization/Archive.h"

/** A saving archive that keeps every byte; it can be told to fail after some bytes. */
class FRecordingArchive final : public FArchive
{
public:
	explicit FRecordingArchive(int64 InFailAfterBytes = -1) : FailAfterBytes(InFailAfterBytes) { SetIsSaving(true); }

	void Serialize(void* Data, int64 Num) override
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		if (bClosed) { bWriteAfterClose = true; }
		Bytes.append(static_cast<const char*>(Data), (size_t)Num);
		if (FailAfterBytes >= 0 && (int64)Bytes.size() > FailAfterBytes) { SetError(); }
	}
	bool Close() override
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		bClosed = true;
		return !IsError();
	}
	std::string Contents() const
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		return Bytes;
	}
	bool WroteAfterClose() const
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		return bWriteAfterClose;
	}

private:
	mutable std::mutex Mutex;
	std::string Bytes;
	int64 FailAfterBytes;
	bool bClosed = false;
	bool bWriteAfterClose = false;
};

/** Everything one request called back, in order. */
struct FRecordedRequest
{
	FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	FEventRef Done{EEventMode::ManualReset};
	std::mutex Mutex;
	std::vector<std::string> Events;
	std::atomic<int> Completions{0};
	std::atomic<bool> bConnected{false};
	std::atomic<bool> bCompletedOnGameThread{false};
	FHttpResponsePtr Response;
	uint64 LastReceived = 0;
	uint64 LastSent = 0;
	int ProgressCalls = 0;
	bool bProgressAfterCompletion = false;

	explicit FRecordedRequest(EHttpRequestDelegateThreadPolicy Policy = EHttpRequestDelegateThreadPolicy::CompleteOnHttpThread);

	/** Waits (real time) for the completion; on the game thread the engine loop is pumped. */
	bool Wait(double TimeoutSeconds = 10.0);
	std::vector<std::string> EventsCopy();
};

/** The response's content as bytes. */
std::string ContentOf(const FHttpResponsePtr& Response);
