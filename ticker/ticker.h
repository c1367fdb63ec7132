#pragma once
// The message store, text motion and text box of the ticker.
class Ticker {};
