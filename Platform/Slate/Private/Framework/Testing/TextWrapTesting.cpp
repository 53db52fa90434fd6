/*
 * Keeps one process-wide wrap width for tests, where zero is both the start value and the floor.
 */
#include "Framework/Testing/TextWrapTesting.h"

namespace Tesku::Private::TextWrapTesting
{
	float GForcedWidth = 0.0f;
}

void UE::Testing::SetForcedTextWrapWidth(float Width)
{
	Tesku::Private::TextWrapTesting::GForcedWidth = FMath::Max(0.0f, Width);
}

float UE::Testing::GetForcedTextWrapWidth()
{
	return Tesku::Private::TextWrapTesting::GForcedWidth;
}
