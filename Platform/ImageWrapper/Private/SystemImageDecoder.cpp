/*
 * Answers each decode from a scripted picture instead of the bytes: it counts the attempt, then
 * gives a solid image of the set colour, or fails while no size is set. The counter is atomic and
 * the picture is guarded by its lock, so tests may set it while other threads decode.
 */
#include "SystemImageDecoder.h"

#include <atomic>
#include <mutex>
#include "Testing/SystemImageDecoderTesting.h"

namespace UE::ImageWrapper::Private
{
	std::atomic<int32> SystemDecodeAttempts{0};

	/** The picture tests told the decoder to give; no sides: it fails. */
	struct FScriptedPicture
	{
		std::mutex Lock;
		int32 Width = 0;
		int32 Height = 0;
		FColor Colour;
	};

	// A function-local static is built on first use, so callers do not depend on the order of
	// static setup.
	FScriptedPicture& Scripted()
	{
		static FScriptedPicture Instance;
		return Instance;
	}
}

bool UE::ImageWrapper::DecodeWithSystemCodec(const void* Data, int64 Size, int32& OutWidth, int32& OutHeight, TArray<uint8>& OutBGRA)
{
	// Counted before any test, so failed decodes are included.
	++Private::SystemDecodeAttempts;
	OutWidth = 0;
	OutHeight = 0;
	OutBGRA.Reset();
	std::lock_guard<std::mutex> Guard(Private::Scripted().Lock);
	const Private::FScriptedPicture& Picture = Private::Scripted();
	if (Picture.Width <= 0 || Picture.Height <= 0) { return false; }
	OutBGRA.SetNumUninitialized((int64)Picture.Width * Picture.Height * 4);
	for (int64 Index = 0; Index < OutBGRA.Num(); Index += 4)
	{
		OutBGRA[Index] = Picture.Colour.B;
		OutBGRA[Index + 1] = Picture.Colour.G;
		OutBGRA[Index + 2] = Picture.Colour.R;
		OutBGRA[Index + 3] = Picture.Colour.A;
	}
	OutWidth = Picture.Width;
	OutHeight = Picture.Height;
	return true;
}

int32 UE::Testing::SystemImageDecodeAttempts()
{
	return UE::ImageWrapper::Private::SystemDecodeAttempts.load();
}

void UE::Testing::ResetSystemImageDecodeAttempts()
{
	UE::ImageWrapper::Private::SystemDecodeAttempts = 0;
	// Zero sides make later decodes fail. That call takes the lock itself, and std::mutex must not
	// be locked twice by one thread.
	SucceedSystemImageDecodes(0, 0, FColor());
}

void UE::Testing::SucceedSystemImageDecodes(int32 Width, int32 Height, FColor Colour)
{
	using namespace UE::ImageWrapper::Private;
	std::lock_guard<std::mutex> Guard(Scripted().Lock);
	Scripted().Width = Width;
	Scripted().Height = Height;
	Scripted().Colour = Colour;
}
