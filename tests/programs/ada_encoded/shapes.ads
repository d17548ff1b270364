pragma Ada_2012;
pragma Restrictions (No_Finalization);
pragma Restrictions (No_Streams);
pragma Restrictions (No_Exception_Propagation);
pragma Restrictions (No_Tagged_Type_Registration);
package Shapes is
   type Root is tagged record
      Serial : Integer;
   end record;
   type Derived is new Root with record
      Extra : Integer;
   end record;
   type Root_Access is access all Root'Class;
   D : aliased Derived := (Serial => 5, Extra => 6);
   R : aliased Root := (Serial => 7);
   Any : Root_Access := D'Access;
   pragma Volatile (Any);
   function Count (S : String; Letter : Character) return Integer;
   function Serial_Of (Item : Root'Class) return Integer;
   type Matrix is array (Positive range <>, Positive range <>) of Integer;
   function Corner (M : Matrix) return Integer;
end Shapes;
