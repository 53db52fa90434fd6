/*
 * Creates the one shared zero-size placeholder, which arranging and painting recognise by
 * comparing references and then leave out.
 */
#include "Widgets/SNullWidget.h"

#include "Widgets/SLeafWidget.h"

namespace
{
	class SNullWidgetContent : public SLeafWidget
	{
	public:
		SNullWidgetContent() { SetWidgetTypeInfo("SNullWidget", __FILE__, __LINE__); }

	protected:
		virtual FVector2D ComputeDesiredSize(float) const override { return FVector2D(0.0, 0.0); }
	};
}

TSharedRef<SWidget> SNullWidget::NullWidget = TSharedRef<SWidget>(new SNullWidgetContent());
