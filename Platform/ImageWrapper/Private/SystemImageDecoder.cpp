#include "SystemImageDecoder.h"

#include <atomic>
#include "Testing/SystemImageDecoderTesting.h"

namespace UE::ImageWrapper::Private
{
	std::atomic<int32> SystemDecodeAttempts{0};
}

bool UE::ImageWrapper::DecodeWithSystemCodec(const void* Data, int64 Size, int32& OutWidth, int32& OutHeight, TArray<uint8>& OutBGRA)
{
	++Private::SystemDecodeAttempts;
	OutWidth = 0;
	OutHeight = 0;
	OutBGRA.Reset();
	return false;
}

int32 UE::Testing::SystemImageDecodeAttempts()
{
	return UE::ImageWrapper::Private::SystemDecodeAttempts.load();
}

void UE::Testing::ResetSystemImageDecodeAttempts()
{
	UE::ImageWrapper::Private::SystemDecodeAttempts = 0;
}
