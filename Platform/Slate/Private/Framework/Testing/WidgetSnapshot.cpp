/*
 * Turns a live window into a standalone HTML page made of absolutely positioned elements. Page
 * paints the window into an element list, groups the elements by the widget that drew them, then
 * has the writer walk the widget tree and append markup to one body string. Each widget
 * contributes what it reports through DescribePaint as well as the elements it painted itself.
 * Pictures and fonts pass through a shared file table, which either links them in place or copies
 * them beside the page. The window must have been arranged beforehand, because positions come from
 * cached geometry.
 */
#include "Framework/Testing/WidgetSnapshot.h"

#include "Fonts/FontMeasure.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Rendering/DrawElements.h"
#include "Styling/WidgetStyle.h"
#include "Types/PaintArgs.h"
#include "Widgets/SWindow.h"

namespace Tesku::Private::WidgetSnapshot
{
	FString Css(const FLinearColor& Color)
	{
		// CSS expects sRGB channels, so the linear colour is converted; alpha has no such curve
		// and is written as the plain fraction.
		const FColor SRGB = Color.ToFColor(true);
		return FString::Printf(TEXT("rgba(%d,%d,%d,%.3f)"), SRGB.R, SRGB.G, SRGB.B, Color.A);
	}

	FString Escape(const FString& Text)
	{
		// The ampersand has to be replaced first, otherwise the ampersands of the entities added
		// for the other characters would be escaped a second time.
		return Text.Replace(TEXT("&"), TEXT("&amp;")).Replace(TEXT("<"), TEXT("&lt;")).Replace(TEXT(">"), TEXT("&gt;")).Replace(TEXT("\""), TEXT("&quot;"));
	}

	FString FileUrl(const FString& Path)
	{
		return FString(TEXT("file://")) + Escape(Path);
	}

	// The function-local static gives the setter and PaintedBox one shared callback; it is empty
	// until SetResourcePicture is called.
	TFunction<FString(const UObject*)>& ResourcePicture()
	{
		static TFunction<FString(const UObject*)> Function;
		return Function;
	}

	/** The files a page uses, copied into a folder beside it so that the page can move and names no path of this computer. */
	struct FPageFiles
	{
		/** The folder beside the page and its name as the page writes it; empty: link the files where they are. */
		FString Folder;
		FString FolderName;
		// Maps a source path to its finished relative link, so a picture used by many widgets is
		// read and written once per page.
		TMap<FString, FString> Copied;

		FString Link(const FString& File)
		{
			// Without a folder nothing is copied and the link points at the original file.
			if (Folder.IsEmpty()) { return FileUrl(File); }
			if (const FString* Known = Copied.Find(File)) { return *Known; }
			TArray<uint8> Bytes;
			// An unreadable file gives an empty link and is not remembered, so the next request
			// tries it again.
			if (!FFileHelper::LoadFileToArray(Bytes, *File)) { return FString(); }
			// Two files of one name from different folders each keep a copy of their own.
			FString Name = FPaths::GetCleanFilename(File);
			TArray<uint8> There;
			// The name is changed only when a file of that name exists with other bytes; equal
			// content reuses the name. The prefix is a hash of the full path, so icon.png becomes
			// eight hex digits, a dash and icon.png.
			if (FFileHelper::LoadFileToArray(There, *FPaths::Combine(Folder, Name)) && There != Bytes)
			{
				Name = FString::Printf(TEXT("%08x-%s"), GetTypeHash(File), *Name);
			}
			FFileHelper::SaveArrayToFile(Bytes, *FPaths::Combine(Folder, Name));
			// The link is relative to the page and already escaped, so callers put it into an
			// attribute as it is.
			const FString Relative = Escape(FolderName + TEXT("/") + Name);
			Copied.Add(File, Relative);
			return Relative;
		}

		/** A file path becomes a link to the file; a URL stays. */
		FString Picture(const FString& Picture)
		{
			return Picture.Contains(TEXT("://")) || Picture.StartsWith(TEXT("data:")) ? Escape(Picture) : Link(Picture);
		}
	};

	struct FWriter
	{
		// Screen position of the window's corner, subtracted from absolute coordinates so that the
		// page starts at 0,0.
		FVector2D Origin;
		FString Body;
		// Borrowed, not owned; it must be set before any drawing, since the picture branches
		// dereference it without a check.
		FPageFiles* Files = nullptr;
		/** The elements each widget's own paint drew, by widget. */
		TMap<const SWidget*, TArray<const FSlateDrawElement*>> Painted;

		// Writes one painted box in one of three forms: the picture when a file or URL is found, a
		// dashed outline when the brush names something that can't be shown, or a plain fill when
		// it names nothing.
		void PaintedBox(const FSlateDrawElement& Element, const TOptional<FSlateRect>& ClipRect)
		{
			const FSlateBrush& Brush = Element.GetBrush();
			// The position is already absolute while the size is local, so only the size is
			// scaled: 100 units at scale 1.5 cover 150 pixels.
			const FSlateRect Rect(Element.GetPosition(), Element.GetPosition() + Element.GetLocalSize() * (double)Element.GetScale());
			const FString Where = Box(Rect) + Clip(Rect, ClipRect);
			FString Picture;
			// A brush with a resource object is resolved only through the callback; its image path
			// is tried only when there is no object.
			if (Brush.GetResourceObject() != nullptr && ResourcePicture())
			{
				Picture = ResourcePicture()(Brush.GetResourceObject());
			}
			else if (Brush.GetResourceObject() == nullptr && FPaths::FileExists(Brush.GetImagePath()))
			{
				Picture = Brush.GetImagePath();
			}
			const FLinearColor Tint = Brush.TintColor.GetColor() * Element.GetTint();
			if (!Picture.IsEmpty())
			{
				// The UV region shows as the whole picture scaled up and shifted inside a clipping box.
				const FBox2f& UV = Brush.GetUVRegion();
				// An invalid UV region stands for the whole picture, from 0,0 with size 1,1.
				const FVector2D UVMin = UV.bIsValid ? FVector2D(UV.Min) : FVector2D(0.0, 0.0);
				const FVector2D UVSize = UV.bIsValid ? FVector2D(UV.Max - UV.Min) : FVector2D(1.0, 1.0);
				const FVector2D BoxSize = Rect.GetSize();
				// With a box 64 wide and U from 0.25 to 0.75, the whole picture is 64 / 0.5 = 128
				// wide and is shifted left by 0.25 * 128 = 32. An empty UV extent gives size zero
				// instead of a division by zero.
				const FVector2D Whole(UVSize.X > 0.0 ? BoxSize.X / UVSize.X : 0.0, UVSize.Y > 0.0 ? BoxSize.Y / UVSize.Y : 0.0);
				// Only the alpha of the tint reaches a picture here, as opacity. Subtracting from
				// 0.0 instead of negating keeps a zero offset from printing as -0.00.
				Body += FString::Printf(TEXT("<div class=\"w\" title=\"box layer %d\" style=\"%soverflow:hidden;\"><img alt=\"\" src=\"%s\" style=\"position:absolute;left:%.2fpx;top:%.2fpx;width:%.2fpx;height:%.2fpx;opacity:%.3f;\"></div>\n"),
					Element.GetLayer(), *Where, *Files->Picture(Picture), 0.0 - UVMin.X * Whole.X, 0.0 - UVMin.Y * Whole.Y, Whole.X, Whole.Y, Tint.A);
			}
			else if (Brush.GetResourceObject() != nullptr || !Brush.GetImagePath().IsEmpty())
			{
				Body += FString::Printf(TEXT("<div class=\"w\" title=\"box layer %d %s\" style=\"%sborder:1px dashed %s;\"></div>\n"), Element.GetLayer(),
					*Escape(FPaths::GetCleanFilename(Brush.GetImagePath())), *Where, *Css(Tint));
			}
			else
			{
				Body += FString::Printf(TEXT("<div class=\"w\" title=\"box layer %d\" style=\"%sbackground:%s;\"></div>\n"), Element.GetLayer(), *Where, *Css(Tint));
			}
		}

		// Draws the points as one polyline. The SVG element is a single pixel at the page origin
		// with visible overflow, so its points can be written directly in page coordinates.
		void PaintedLines(const FSlateDrawElement& Element)
		{
			FString Points;
			for (const FVector2f& Point : Element.GetPoints())
			{
				// Points are local to the element, so they take its full paint transform before
				// the window origin is subtracted.
				const FVector2D At = Element.GetPaintGeometry().LocalToAbsolute(FVector2D(Point)) - Origin;
				Points += FString::Printf(TEXT("%.2f,%.2f "), At.X, At.Y);
			}
			Body += FString::Printf(TEXT("<svg class=\"w\" style=\"left:0;top:0;width:1px;height:1px;overflow:visible;\"><polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%.2f\" shape-rendering=\"%s\"/></svg>\n"),
				*Points.TrimEnd(), *Css(Element.GetTint()), Element.GetThickness() * Element.GetScale(), Element.IsAntialiased() ? TEXT("geometricPrecision") : TEXT("crispEdges"));
		}

		// Gives the CSS position and size of an absolute rectangle; the origin moves the corner
		// and leaves the size alone.
		FString Box(const FSlateRect& Rect) const
		{
			return FString::Printf(TEXT("left:%.2fpx;top:%.2fpx;width:%.2fpx;height:%.2fpx;"), Rect.Left - Origin.X, Rect.Top - Origin.Y,
				Rect.Right - Rect.Left, Rect.Bottom - Rect.Top);
		}

		FString Clip(const FSlateRect& Rect, const TOptional<FSlateRect>& ClipRect) const
		{
			// No clip rectangle means no clip-path at all, so the element stays whole.
			if (!ClipRect.IsSet())
			{
				return FString();
			}
			const FSlateRect& C = ClipRect.GetValue();
			// CSS insets run top, right, bottom, left and count inwards from the element's own
			// edges. A rectangle from 10 to 110 clipped to 30 to 100 gets 20 on the left and 10 on
			// the right; a clip edge beyond the rectangle clamps to 0.
			return FString::Printf(TEXT("clip-path:inset(%.2fpx %.2fpx %.2fpx %.2fpx);"), FMath::Max(0.0f, C.Top - Rect.Top),
				FMath::Max(0.0f, Rect.Right - C.Right), FMath::Max(0.0f, Rect.Bottom - C.Bottom), FMath::Max(0.0f, C.Left - Rect.Left));
		}

		/** A brush over the rectangle: a rounded box, a picture by file (its outline when the file is missing) or a fill. */
		void DrawBrush(const FSlateBrush& Brush, const FLinearColor& BrushTint, const FSlateRect& Rect, const TOptional<FSlateRect>& ClipRect, const FString& Title, float Scale)
		{
			if (Brush.DrawAs == ESlateBrushDrawType::NoDrawType) { return; }
			const FLinearColor Fill = Brush.TintColor.GetColor() * BrushTint;
			FString Style = Box(Rect) + Clip(Rect, ClipRect);
			const FString Image = Brush.GetImagePath();
			// A vector brush counts as a picture even without a path, while a full-colour brush
			// needs a path other than WhiteTexture. Any brush that fails this test and is not a
			// rounded box ends as a plain fill.
			const bool bPicture = Brush.ImageType == ESlateBrushImageType::Vector || (Brush.ImageType == ESlateBrushImageType::FullColor && !Image.IsEmpty() && Image != TEXT("WhiteTexture"));
			if (Brush.DrawAs == ESlateBrushDrawType::RoundedBox)
			{
				const FVector4& R = Brush.OutlineSettings.CornerRadii;
				Style += FString::Printf(TEXT("background:%s;border-radius:%.1fpx %.1fpx %.1fpx %.1fpx;"), *Css(Fill), R.X * Scale, R.Y * Scale, R.Z * Scale, R.W * Scale);
				// This second border-radius replaces the one above, because the later declaration
				// wins within a style; a box 24 high gets 12px corners.
				if (Brush.OutlineSettings.RoundingType == ESlateBrushRoundingType::HalfHeightRadius)
				{
					Style += FString::Printf(TEXT("border-radius:%.1fpx;"), (Rect.Bottom - Rect.Top) * 0.5f);
				}
				// The page's border-box sizing keeps this outline inside the rectangle instead of
				// growing it.
				if (Brush.OutlineSettings.Width > 0.0f)
				{
					Style += FString::Printf(TEXT("border:%.2fpx solid %s;"), Brush.OutlineSettings.Width * Scale, *Css(Brush.OutlineSettings.Color.GetColor()));
				}
				Body += FString::Printf(TEXT("<div class=\"w\" title=\"%s\" style=\"%s\"></div>\n"), *Title, *Style);
			}
			else if (bPicture && !FPaths::FileExists(Image))
			{
				// A picture whose file is not here shows as its outline, named by the file.
				Body += FString::Printf(TEXT("<div class=\"w\" title=\"%s %s\" style=\"%sborder:1px dashed %s;\"></div>\n"), *Title, *Escape(FPaths::GetCleanFilename(Image)), *Style,
					*Css(Brush.TintColor.GetColor() * BrushTint));
			}
			else if (bPicture && Brush.ImageType == ESlateBrushImageType::Vector)
			{
				// An icon is drawn in its tint through its shape, as the engine tints its white icons.
				const FString Link = Files->Link(Image);
				// The quotes around the mask URL are written as entities because the style
				// attribute is itself in double quotes. The doubled percent signs each print one.
				Body += FString::Printf(TEXT("<div class=\"w\" title=\"%s %s\" style=\"%sbackground:%s;-webkit-mask:url(&quot;%s&quot;) center/100%% 100%% no-repeat;mask:url(&quot;%s&quot;) center/100%% 100%% no-repeat;\"></div>\n"),
					*Title, *Escape(FPaths::GetCleanFilename(Image)), *Style, *Css(Fill), *Link, *Link);
			}
			else if (bPicture)
			{
				// A full-colour picture keeps its own colours; only the alpha of the fill is
				// applied.
				Body += FString::Printf(TEXT("<img class=\"w\" title=\"%s\" alt=\"\" src=\"%s\" style=\"%sopacity:%.3f;\">\n"), *Title, *Files->Link(Image), *Style, Fill.A);
			}
			else
			{
				Body += FString::Printf(TEXT("<div class=\"w\" title=\"%s\" style=\"%sbackground:%s;\"></div>\n"), *Title, *Style, *Css(Fill));
			}
		}

		// Appends the widget and then its children, depth first. The elements carry no z-index, so
		// later markup covers earlier: brush, fill bar, text, placed brushes, painted elements,
		// then children. Changing the order of these steps changes what hides what.
		void Widget(const SWidget& Widget, float Scale)
		{
			// Returning here drops the whole subtree, not just this widget.
			if (!Widget.HasBeenArranged() || !Widget.GetVisibility().IsVisible())
			{
				return;
			}
			const FSlateRect Rect = Widget.GetCachedGeometry().GetLayoutBoundingRect();
			FWidgetPaintRecord Record;
			Widget.DescribePaint(Record);
			const FString Where = Box(Rect) + Clip(Rect, Widget.GetCachedClipRect());
			const FString Title = Escape(Widget.GetTypeAsString());
			if (Record.Brush != nullptr)
			{
				DrawBrush(*Record.Brush, Record.BrushTint, Rect, Widget.GetCachedClipRect(), Title, Scale);
			}
			// A negative fraction means the widget has no fill bar. Otherwise the right edge
			// moves: 0.25 of a width of 200 fills 50, and values above 1 stop at the full width.
			if (Record.FillFraction >= 0.0f)
			{
				FSlateRect Filled = Rect;
				Filled.Right = Rect.Left + (Rect.Right - Rect.Left) * FMath::Clamp(Record.FillFraction, 0.0f, 1.0f);
				Body += FString::Printf(TEXT("<div class=\"w\" style=\"%sbackground:%s;\"></div>\n"), *(Box(Filled) + Clip(Filled, Widget.GetCachedClipRect())), *Css(Record.FillColor));
			}
			if (Record.TextLines.Num() > 0)
			{
				// Every line gets the same measured height, so line positions follow the engine's
				// font metrics rather than the browser's defaults.
				const float LineHeight = FSlateFontMeasure::Get().GetMaxCharacterHeight(Record.Font, Scale) * Scale;
				FString Lines;
				for (const FString& Line : Record.TextLines)
				{
					Lines += FString::Printf(TEXT("<div style=\"height:%.2fpx\">%s</div>"), LineHeight, *Escape(Line));
				}
				// Font sizes are in points at 72 per inch and CSS pixels at 96 per inch, so size 9
				// at scale 1 becomes 12px.
				Body += FString::Printf(TEXT("<div class=\"w t\" title=\"%s\" style=\"%sfont-size:%.3fpx;line-height:%.2fpx;color:%s;font-weight:%s;font-style:%s;\">%s</div>\n"),
					*Title, *Where, Record.Font.Size * Scale * 96.0f / 72.0f, LineHeight, *Css(Record.TextColor), Record.Font.IsBold() ? TEXT("bold") : TEXT("normal"),
					Record.Font.IsItalic() ? TEXT("italic") : TEXT("normal"), *Lines);
			}
			for (const FWidgetPaintRecord::FPlacedBrush& Placed : Record.PlacedBrushes)
			{
				if (Placed.Brush == nullptr) { continue; }
				const FGeometry& Geometry = Widget.GetCachedGeometry();
				// Offset and size are local to the widget, so both corners go through its geometry
				// to become absolute.
				const FSlateRect PlacedRect(Geometry.LocalToAbsolute(Placed.Offset), Geometry.LocalToAbsolute(Placed.Offset + Placed.Size));
				DrawBrush(*Placed.Brush, Placed.Tint, PlacedRect, Widget.GetCachedClipRect(), Title, Scale);
			}
			if (const TArray<const FSlateDrawElement*>* Elements = Painted.Find(&Widget))
			{
				// The sort works on a copy and leaves the painted order in the map untouched. It
				// is stable, so elements on one layer keep the order in which they were painted.
				// TArray hands the predicate the pointed-to elements, hence the references.
				TArray<const FSlateDrawElement*> InLayers = *Elements;
				InLayers.StableSort([](const FSlateDrawElement& A, const FSlateDrawElement& B) { return A.GetLayer() < B.GetLayer(); });
				for (const FSlateDrawElement* Element : InLayers)
				{
					if (Element->GetElementType() == EElementType::ET_Box) { PaintedBox(*Element, Widget.GetCachedClipRect()); }
					else { PaintedLines(*Element); }
				}
			}
			// Only what the widget lays out now is drawn: a switcher's other pages keep the
			// geometry of when they were shown, but are not on screen.
			FArrangedChildren Arranged;
			Widget.ArrangeChildren(Widget.GetCachedGeometry(), Arranged);
			for (const FArrangedWidget& Child : Arranged.GetInternalArray())
			{
				// The parameter hides the method of the same name, so the recursive call needs the
				// explicit this.
				this->Widget(Child.Widget.Get(), Scale);
			}
		}
	};
}

namespace Tesku::Private::WidgetSnapshot
{
	// Builds the page in a fixed order: paint, group by painter, walk the tree, then collect the
	// fonts. The format string takes its arguments as title, font faces, width, height, font
	// family and body.
	FString Page(const TSharedRef<SWindow>& Window, FPageFiles& Files)
	{
		FWriter Writer;
		Writer.Files = &Files;
		Writer.Origin = Window->GetPositionInScreen();
		FSlateWindowElementList Elements(Window);
		// A window that was never arranged has no geometry to paint with; the walk below skips it
		// too, which leaves the body empty.
		if (Window->HasBeenArranged())
		{
			const FGeometry& Geometry = Window->GetCachedGeometry();
			Window->Paint(FPaintArgs(), Geometry, Geometry.GetLayoutBoundingRect(), Elements, 0, FWidgetStyle(), true);
		}
		for (const FSlateDrawElement& Element : Elements.GetDrawElements())
		{
			// The writer only borrows these pointers, so the element list must stay alive and
			// unchanged until the walk is done.
			Writer.Painted.FindOrAdd(Element.GetPainter()).Add(&Element);
		}
		Writer.Widget(*Window, Window->GetDPIScaleFactor());

		const FSlateFontMeasure& Measure = FSlateFontMeasure::Get();
		FString Faces;
		// Each row holds the engine's typeface name, the CSS font-weight and the CSS font-style.
		const TCHAR* const Typefaces[][3] = {{TEXT("Regular"), TEXT("normal"), TEXT("normal")}, {TEXT("Bold"), TEXT("bold"), TEXT("normal")},
			{TEXT("Italic"), TEXT("normal"), TEXT("italic")}, {TEXT("BoldItalic"), TEXT("bold"), TEXT("italic")}};
		for (const auto& Typeface : Typefaces)
		{
			const FString File = Measure.GetFontFile(FSlateFontInfo(Typeface[0], 10.0f));
			// A typeface without a file gets no rule, and the page falls back to the named family
			// or a sans-serif font.
			if (!File.IsEmpty())
			{
				Faces += FString::Printf(TEXT("@font-face{font-family:\"Measure\";src:url(\"%s\");font-weight:%s;font-style:%s;}\n"), *Files.Link(File), Typeface[1], Typeface[2]);
			}
		}
		const FVector2D Size = Window->GetClientSizeInScreen();
		return FString::Printf(TEXT("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title><style>\n%s"
			"html,body{margin:0;padding:0;background:#101010;}\n"
			"#window{position:relative;overflow:hidden;width:%.0fpx;height:%.0fpx;background:#1a1a1a;}\n"
			".w{position:absolute;box-sizing:border-box;margin:0;}\n"
			".t{font-family:\"Measure\",\"%s\",sans-serif;white-space:pre;overflow:visible;}\n"
			"</style></head><body>\n<div id=\"window\">\n%s</div>\n</body></html>\n"),
			*Escape(Window->GetTitle().ToString()), *Faces, Size.X, Size.Y, *Measure.GetFontFamilyName(), *Writer.Body);
	}
}

// The file table has no folder here, so nothing is written to disk and local files are linked
// where they are.
FString FWidgetSnapshot::ToHtml(const TSharedRef<SWindow>& Window)
{
	Tesku::Private::WidgetSnapshot::FPageFiles Files;
	return Tesku::Private::WidgetSnapshot::Page(Window, Files);
}

// Replaces the callback for all later pages; passing an empty function turns the lookup off, and
// brushes with a resource object then show as outlines.
void FWidgetSnapshot::SetResourcePicture(TFunction<FString(const UObject*)> InResourcePicture)
{
	Tesku::Private::WidgetSnapshot::ResourcePicture() = MoveTemp(InResourcePicture);
}

bool FWidgetSnapshot::SaveHtml(const TSharedRef<SWindow>& Window, const FString& FilePath)
{
	// The pictures and fonts go into one folder beside the page that the pages of a folder share.
	Tesku::Private::WidgetSnapshot::FPageFiles Files;
	// Name and folder belong together: links are written with the name, copies are stored under
	// the full path.
	Files.FolderName = TEXT("snapshot-files");
	Files.Folder = FPaths::Combine(FPaths::GetPath(FilePath), Files.FolderName);
	// The folder must exist before the page is built, since building it already copies files
	// there.
	if (!IFileManager::Get().MakeDirectory(*Files.Folder, true)) { return false; }
	// The encoding matches the charset that the page declares in its head.
	return FFileHelper::SaveStringToFile(Tesku::Private::WidgetSnapshot::Page(Window, Files), *FilePath, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
}
