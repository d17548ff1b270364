procedure Fields is
   type Flags is array (1 .. 12) of Boolean;
   pragma Pack (Flags);
   type Color is (Red, Green, Blue);
   type Colors is array (1 .. 5) of Color;
   pragma Pack (Colors);
   type Holder is record
      Flag : Boolean;
      Bits : Flags;
      Hues : Colors;
   end record;
   pragma Pack (Holder);
   Whole : Flags := (2 | 11 => True, others => False);
   H : Holder := (Flag => True, Bits => (1 | 12 => True, others => False), Hues => (Blue, Red, Green, Blue, Red));
   After : Integer := 9;
   pragma Volatile (Whole);
   pragma Volatile (H);
   pragma Volatile (After);
begin
   After := 10;
end Fields;
