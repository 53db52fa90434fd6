// The account endpoints of the fake service: the credit balance, the public and Studio price
// lists, and the add-on version lookup, each answering a body the test gives.
#pragma once

#include <string>
#include <string_view>
#include "FakeService.h"

namespace FakeAccount
{
	/** The API root's path plus the path, as routes and request logs name it. */
	std::string Api(std::string_view Path);

	/** A credits answer with that balance, as the service words it. */
	std::string CreditsBody(double TotalCredits);
	/** A public price list with every price the account state reads. */
	extern const char* const PricingBody;
	/** A Studio price list with every price the account state reads. */
	extern const char* const StudioPricingBody;

	/** GET /account/credits answers the response. */
	void RouteCredits(FFakeService& Service, FFakeResponse Response);
	/** GET /pricing answers the response. */
	void RoutePricing(FFakeService& Service, FFakeResponse Response);
	/** GET /mcp/pricing answers the response. */
	void RouteStudioPricing(FFakeService& Service, FFakeResponse Response);
	/** GET /addons (any query) answers the response. */
	void RouteAddons(FFakeService& Service, FFakeResponse Response);

	/** The requests of one endpoint seen so far. */
	size_t CreditsRequests(const FFakeService& Service);
	size_t PricingRequests(const FFakeService& Service);
	size_t StudioPricingRequests(const FFakeService& Service);
	size_t AddonsRequests(const FFakeService& Service);
}
