procedure Packed is
   type Small is range -4 .. 3;
   type Smalls is array (1 .. 10) of Small;
   pragma Pack (Smalls);
   type Crumb is mod 4;
   type Crumbs is array (1 .. 6) of Crumb;
   pragma Pack (Crumbs);
   type Flags is array (1 .. 12) of Boolean;
   pragma Pack (Flags);
   type Board is array (1 .. 3, 1 .. 2) of Boolean;
   pragma Pack (Board);
   type Grid is array (1 .. 2, 1 .. 3) of Small;
   pragma Pack (Grid);
   type Color is (Red, Green, Blue);
   type Colors is array (1 .. 5) of Color;
   pragma Pack (Colors);
   type Holder is record
      Flag : Boolean;
      Bits : Flags;
      Hues : Colors;
   end record;
   pragma Pack (Holder);
   type Volts is delta 0.125 range -10.0 .. 10.0;
   type Money is delta 0.01 digits 8;
   type Tiny is delta 0.5 range 0.0 .. 20.0;
   for Tiny'Size use 8;
   type Coarse is delta 0.1 range 0.0 .. 10.0;
   type Third is delta 1.0 / 3.0 range 0.0 .. 10.0;
   for Third'Small use 1.0 / 3.0;
   type Short_Range is range -1000 .. 1000;
   function Drop (X : Integer) return Short_Range is
   begin
      return Short_Range (X - 300);
   end Drop;
   function Half (X : Integer) return Tiny is
   begin
      return Tiny (X) / 2;
   end Half;
   function Pay (X : Integer) return Money is
   begin
      return Money (X) + 0.34;
   end Pay;
   S : Smalls := (1, -1, 2, -4, 3, 0, -2, 1, -3, 2);
   After_S : Integer := 77;
   C : Crumbs := (0, 1, 2, 3, 2, 1);
   B : Flags := (True, False, True, True, False, False, True, False, False, True, True, False);
   After_B : Integer := 88;
   M : Board := ((True, False), (False, True), (True, True));
   G : Grid := ((1, -2, 3), (-4, 0, 2));
   H : Holder := (Flag => True, Bits => (1 | 12 => True, others => False), Hues => (Blue, Red, Green, Blue, Red));
   V : Volts := 2.5;
   Cash : Money := 1234.56;
   T : Tiny := 7.5;
   K : Coarse := 0.5;
   Th : Third := 2.0;
   R : Short_Range;
   pragma Volatile (S);
   pragma Volatile (After_S);
   pragma Volatile (C);
   pragma Volatile (B);
   pragma Volatile (After_B);
   pragma Volatile (M);
   pragma Volatile (G);
   pragma Volatile (H);
   pragma Volatile (V);
   pragma Volatile (Cash);
   pragma Volatile (T);
   pragma Volatile (K);
   pragma Volatile (Th);
   pragma Volatile (R);
begin
   R := Drop (1);
   T := Half (15);
   Cash := Pay (13);
   V := V + 0.25;
end Packed;
