// Saving the feed list for other programs: the user picks the feeds, then they are
// written to a fixed file in the save path, replacing an older one.
#pragma once

namespace quillet::ui {

class main_frame;

// "Feeds from Quillet rSS.opml", an OPML 1.0 file.
void save_feed_list_as_opml(main_frame& frame);
// "Feeds from Quillet rSS.txt", one address a line.
void save_feed_list_as_text(main_frame& frame);

}  // namespace quillet::ui
