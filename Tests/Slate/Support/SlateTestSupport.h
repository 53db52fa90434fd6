// A fixture with the widget application made and shut down around each test, and the font's
// measures in Slate units for hand-checked sizes.
#pragma once

#include <gtest/gtest.h>

#include "CoreMinimal.h"
#include "Framework/Application/SlateApplication.h"
#include "Widgets/SWindow.h"

class FSlateTestBase : public ::testing::Test
{
protected:
	virtual void SetUp() override { FSlateApplication::Create(); }
	virtual void TearDown() override { FSlateApplication::Shutdown(); }

	/** A shown window with the content, laid out by one tick. */
	TSharedRef<SWindow> Show(const TSharedRef<SWidget>& Content, FVector2D Size = FVector2D(200.0, 100.0), float Scale = 1.0f,
		FVector2D Position = FVector2D(0.0, 0.0));
};

/** The measuring font's widths: font units (2048 per em) at a size in points, in Slate units. */
inline double SlateTestUnits(double Units, double Size = 10.0) { return Units * Size * 96.0 / 72.0 / 2048.0; }
/** One line of text at a size. */
inline double SlateTestLine(double Size = 10.0) { return SlateTestUnits(2384.0, Size); }
/** A widget's rectangle in desktop pixels. */
FSlateRect SlateTestRect(const TSharedRef<SWidget>& Widget);
